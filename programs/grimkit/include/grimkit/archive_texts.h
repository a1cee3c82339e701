#pragma once

// grimkit's words for what the archive format refuses: the faults of the
// walk as the listing shows them beside an entry, the reasons pack gives
// for a tree or an original it will not write, and why the encoder refuses
// a file.

#include <string>

#include "lnk/archive_writer.h"
#include "lnk/walk.h"
#include "refpack/refpack_encode.h"

namespace grimkit {

// The fault of an entry or a folder as its listing shows it ("its data
// reaches past the end of the file"); a fault of the header is the whole
// archive's ("damaged archive: ...").
std::string archive_fault_text(const lnk::Fault& fault);

// Why an entry of `unpacked_size` declared bytes does not unpack.
std::string unpack_fault_text(const lnk::UnpackFault& fault, std::uint32_t unpacked_size);

// Why the RefPack encoder made no stream (pack stores such a file as it is).
std::string encode_fault_text(const refpack::RefpackEncodeFault& fault);

// Why pack refuses to write an archive, behind "grimkit: PATH: ".
std::string pack_fault_text(const lnk::PackFault& fault);

}  // namespace grimkit
