#pragma once

// How grimkit writes names it takes from files: as JSON strings and as the
// short tags of texture images.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace grimkit {

// `text` as a JSON string, quotes included. Valid UTF-8 stays as it is;
// every byte that is not part of a valid UTF-8 sequence (overlong forms and
// surrogates included) becomes "\u00XX", so a name in an 8-bit code page
// reads as its Latin-1 characters. Quotes and backslashes are escaped as JSON
// requires, and every control byte (below 0x20, and 0x7F, which JSON would
// let through) as "\u00XX", so that no name can steer a terminal.
std::string json_string(std::string_view text);

// The 4-byte tag of a texture image for the text listing: printable ASCII as
// it is, every other byte (and the backslash) as "\xNN".
std::string tag_text(const std::array<std::uint8_t, 4>& tag);

}  // namespace grimkit
