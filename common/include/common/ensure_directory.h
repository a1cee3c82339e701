#pragma once

#include <string>

namespace grim {

// Asks the system to create the one folder `path` (its parent must exist).
// Returns true when the folder was created or something of that name is there
// already; otherwise returns false and puts the system's text for the failure
// into `error_text`. This is the only platform-specific part of folder
// creation: a POSIX and a Windows form are built from one declaration.
bool create_directory(const char* path, std::string& error_text);

// Creates the folder `path` (which may end in "/"), or accepts the existing
// one. On any other failure prints "Couldn't create directory %s: %s\n" to
// standard error and ends the program with status 1.
void ensure_directory(const char* path);

}  // namespace grim
