#include "common/ensure_directory.h"
#include "soundsift/output_sink.h"

namespace soundsift {

void DiskSink::make_folder(const std::string& path) { grim::ensure_directory(path.c_str()); }

}  // namespace soundsift
