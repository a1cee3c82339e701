#pragma once

// grimkit's words for what the archive format refuses: the faults of the
// walk as the listing shows them beside an entry, and the reasons pack gives
// for a tree or an original it will not write.

#include <string>

#include "lnk/archive_writer.h"
#include "lnk/walk.h"

namespace grimkit {

// The fault of an entry or a folder as its listing shows it ("its data
// reaches past the end of the file"); a fault of the header is the whole
// archive's ("damaged archive: ...").
std::string archive_fault_text(const lnk::Fault& fault);

// Why an entry of `unpacked_size` declared bytes does not unpack.
std::string unpack_fault_text(const lnk::UnpackFault& fault, std::uint32_t unpacked_size);

// Why pack refuses to write an archive, behind "grimkit: PATH: ".
std::string pack_fault_text(const lnk::PackFault& fault);

}  // namespace grimkit
