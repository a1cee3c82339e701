#pragma once

// What a DiskTree decides alike on every system, around the system calls
// that differ (output_tree_posix.cpp, output_tree_windows.cpp).

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"

namespace grim::tree_steps {

// The components of a folder's `relative` path (check_relative_path) in a
// tree whose root is open or not: false with the reason in `error` for a
// path that is not plain, then for a tree without a root (EBADF's text).
bool folder_components(std::string_view relative, bool root_open, std::vector<std::string_view>& components,
                       std::string& error);

// The same for a new file, which needs a name of its own: the root itself
// ("") is refused with EISDIR's text.
bool file_components(std::string_view relative, bool root_open, std::vector<std::string_view>& components,
                     std::string& error);

// Whether a new file may replace the object that bears its name, which the
// caller has looked at without following it: never a folder (nor, where the
// system counts it so, a link to one), with EISDIR's text, and never one of
// the run's inputs, with kInputRefusalText.
bool may_replace(bool is_folder, const FileIdentity& identity, const InputFiles& inputs, std::string& error);

}  // namespace grim::tree_steps
