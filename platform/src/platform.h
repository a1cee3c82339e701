#pragma once

// The platform seam of the support library: every call that differs between
// POSIX systems and Windows is declared here once and defined in a file of
// posix/ and one of windows/ of the same name; the build compiles one of each
// pair. Error texts
// are the C library's strerror() texts on both, so that messages read alike.
// (So are standard_error_is_terminal(), in terminal.h, identity_of_name()
// and identity_of_file(), in file_identity.h, and the disk tree's calls, in
// disk_tree_system.h.)

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/file_identity.h"

namespace grim::platform {

// --- input files (input_file.cpp)

enum class InputOpen { opened, failed, not_regular };
// Opens `path` for binary reading without waiting on it (a FIFO without a
// writer, a device) and checks what the opened handle is: a regular file is
// opened, with its size and identity; a folder fails with EISDIR; a FIFO, a
// socket or a device is `not_regular` and left closed. Any other failure has
// the error number in `error`.
InputOpen open_input(const char* path, std::FILE*& file, std::uint64_t& size, FileIdentity& identity, int& error);
// Moves an input stream to the absolute position `offset`.
bool seek_input(std::FILE* file, std::uint64_t offset);
// The size the open input has now (it may have shrunk since it was opened);
// false when the system cannot say.
bool current_input_size(std::FILE* file, std::uint64_t& size);

// --- input images (input_image.cpp)

// Maps the first `size` bytes (not 0) of the open input read-only and brings
// its pages in; false when the system will not, or the file no longer holds
// them. The view outlives the stream.
// With `bring_in` false the pages come in only as they are read.
bool map_input(std::FILE* file, std::size_t size, const std::uint8_t*& view, bool bring_in = true);
// Lets go of the view's pages that reads brought in: they leave the
// process's memory and come back from the file when read again.
void release_input_pages(const std::uint8_t* view, std::size_t size);
// True once a read of the view has met a page that the file no longer backs
// (it was cut while mapped); such pages read as zero bytes from then on.
bool input_view_cut(const std::uint8_t* view);
// False when the view has been cut or the file no longer backs all of it
// (a look at every page: for failure paths, not for every read).
bool input_view_whole(const std::uint8_t* view, std::size_t size);
void unmap_input(const std::uint8_t* view, std::size_t size);

// --- names as Windows takes them (wide_names.cpp)

// The UTF-16 text of one 8-bit name (no separators) from a game file or the
// command line: a name that is valid UTF-8 stays that text; any other is
// taken byte by byte in the ANSI code page `code_page`, as a program without
// the UTF-8 manifest would take it, so that no byte is lost to U+FFFD.
std::u16string wide_name_for(std::string_view bytes, unsigned code_page);
// The same in the system's ANSI code page (Windows-1252 on Western systems;
// on POSIX systems, which take names as bytes, always Windows-1252).
std::u16string wide_name_for(std::string_view bytes);
// A path of such names joined by "/" or "\\": each name is taken on its own,
// so that the folders a user typed stay what they were whatever the names
// that a game file adds below them.
std::u16string wide_path_for(std::string_view path);
// The system's ANSI code page, which a program with the UTF-8 manifest no
// longer gets from GetACP().
unsigned system_ansi_code_page();
// The bytes of `bytes` in code page `code_page`, one or two to a character
// as the code page says.
std::u16string decode_ansi(std::string_view bytes, unsigned code_page);

#if defined(_WIN32)
// The form that the "W" calls of Windows take.
inline std::wstring as_wstring(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
#endif

// --- standard streams (standard_streams.cpp)

// Opens the null device on each closed standard descriptor; bit n of the
// result is set when descriptor n (0, 1, 2) was closed.
unsigned reopen_closed_standard_streams();

// --- the console's close (console_close.cpp)

}  // namespace grim::platform
namespace grim {
class ConsoleCloseWatch;  // platform/console_close.h
}  // namespace grim
namespace grim::platform {

// The watch whose closing() the system's console handler calls from now
// on (nullptr: none, the handler removed). Windows only; elsewhere nothing.
void watch_console_close(ConsoleCloseWatch* watch);

#if defined(_WIN32)
// --- Windows system texts (windows/system_texts.cpp)

// FormatMessageA's text for the system error `code` (flags 0x1200, language
// 0x0400, a 256-character buffer), untrimmed, as the system wrote it; "error
// <code>" when the system has no text for it.
std::string windows_system_text(unsigned long code);

// The C library's strerror() text for the system error `code`, so that file
// messages read as on every other system.
std::string windows_error_text(unsigned long code);
#endif

}  // namespace grim::platform
