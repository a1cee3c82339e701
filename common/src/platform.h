#pragma once

// The platform seam of the support library: every call that differs between
// POSIX systems and Windows is declared here once and defined in a *_posix.cpp
// and a *_windows.cpp file; the build compiles one of each pair. Error texts
// are the C library's strerror() texts on both, so that messages read alike.
// (Folder creation, create_directory(), is declared in ensure_directory.h and
// built the same way.)

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/file_identity.h"

namespace grim::platform {

// --- input files (input_file_*.cpp)

// Finds the size and identity of a file just opened for reading. A folder is
// refused with strerror(EISDIR). False, with error_text set, on failure.
bool describe_input(std::FILE* file, std::uint64_t& size, FileIdentity& identity, std::string& error_text);
// Moves an input stream to the absolute position `offset`.
bool seek_input(std::FILE* file, std::uint64_t offset);

// --- output files (output_file_*.cpp)

enum class CreateResult { created, name_taken, failed };
// Creates `path` as a new regular file for binary writing, exclusively:
// never through an existing name (a link included), never following a link.
CreateResult create_new_file(const char* path, std::FILE*& file, std::string& error_text);

enum class NameKind { nothing, folder, other };
// What bears the name `path` itself, a final link not followed: nothing, a
// real folder, or anything else (a file, a link even to a folder, a FIFO, a
// device node), with its identity. False, with error_text, when the system
// cannot say (the name's absence is not an error).
bool inspect_name(const char* path, NameKind& kind, FileIdentity& identity, std::string& error_text);
// The identity of what `path` leads to, links followed. False when nothing.
bool follow_name(const char* path, FileIdentity& identity);
// Removes the non-folder object that bears the name. A name that went away
// meanwhile counts as removed.
bool remove_name(const char* path, std::string& error_text);

// --- standard streams (standard_streams_*.cpp)

// Opens the null device on each closed standard descriptor; bit n of the
// result is set when descriptor n (0, 1, 2) was closed.
unsigned reopen_closed_standard_streams();

}  // namespace grim::platform
