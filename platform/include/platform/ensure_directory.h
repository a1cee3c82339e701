#pragma once

#include <string>
#include <string_view>

namespace grim {

// Asks the system to create the one folder `path` (its parent must exist).
// Returns true when the folder was created or a real folder of that name is
// there already; otherwise returns false with the system's text for the
// failure in `error_text`. A name borne by anything but a real folder (a
// file, a symbolic link even to a folder, on Windows any reparse point) is a
// failure, so nothing is ever created through a link. This is the only
// platform-specific part of folder creation: a POSIX and a Windows form are
// built from one declaration.
bool create_directory(const char* path, std::string& error_text);

// create_directory()'s text when a symbolic link (a reparse point) bears the name.
inline constexpr const char* kSymbolicLinkText = "it is a symbolic link, not a folder";

// The one message of every program for a folder that could not be made:
// "Couldn't create directory <path>: <error_text>\n", the path as printable()
// shows it.
std::string folder_failure_message(std::string_view path, std::string_view error_text);

// Creates the folder `path` (which may end in "/"), or accepts the existing
// real folder. On any other failure prints folder_failure_message() to
// standard error (after flushing standard output) and ends the program with
// status 1.
void ensure_directory(const char* path);

}  // namespace grim
