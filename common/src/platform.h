#pragma once

// The platform seam of the support library: every call that differs between
// POSIX systems and Windows is declared here once and defined in a *_posix.cpp
// and a *_windows.cpp file; the build compiles one of each pair. Error texts
// are the C library's strerror() texts on both, so that messages read alike.
// (Folder creation, create_directory(), is declared in ensure_directory.h and
// built the same way; so is standard_error_is_terminal(), in terminal.h.)

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/file_identity.h"

namespace grim::platform {

// --- input files (input_file_*.cpp)

// Finds the size and identity of a file just opened for reading. A folder is
// refused with EISDIR. False, with the error number in `error`, on failure.
bool describe_input(std::FILE* file, std::uint64_t& size, FileIdentity& identity, int& error);
// The error number to report when fopen() refused `path` with `error`:
// Windows refuses a folder with EACCES, which is reported as EISDIR, as on
// POSIX systems.
int input_open_error(const char* path, int error);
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

#if defined(_WIN32)
// --- Windows system texts (create_directory_windows.cpp)

// FormatMessageA's text for the system error `code` (flags 0x1200, language
// 0x0400, a 256-character buffer), untrimmed, as the system wrote it; "error
// <code>" when the system has no text for it.
std::string windows_system_text(unsigned long code);
#endif

}  // namespace grim::platform
