/*
 * Decides whether a name means a Windows device: the name is cut down to its stem, which is
 * compared first with the fixed device words and then with COM or LPT plus a port digit. Only
 * ASCII letters are folded, whatever the locale.
 */
#include "bytes/windows_names.h"

#include <array>

namespace grim {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// `upper_word` must already be in capitals, since only `text` is folded.
bool equals_upper(std::string_view text, std::string_view upper_word) {
  if (text.size() != upper_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (upper(text[i]) != upper_word[i]) return false;
  return true;
}

// A port number as Windows reads it: a digit, or a superscript 1, 2 or 3
// (one byte in Windows-1252, two in UTF-8).
bool is_port_digit(std::string_view text) {
  if (text.size() == 1) {
    const auto byte = static_cast<unsigned char>(text[0]);
    return (byte >= '0' && byte <= '9') || byte == 0xB9 || byte == 0xB2 || byte == 0xB3;
  }
  if (text.size() == 2 && static_cast<unsigned char>(text[0]) == 0xC2) {
    const auto byte = static_cast<unsigned char>(text[1]);
    return byte == 0xB9 || byte == 0xB2 || byte == 0xB3;
  }
  return false;
}

}  // namespace

bool is_windows_device_name(std::string_view name) {
  const std::size_t separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  // Without either character the whole name stays. "COM1 .wav" gives "COM1 ", and the loop then
  // drops the space.
  std::string_view stem = name.substr(0, name.find_first_of(".:"));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const auto device : kDevices)
    if (equals_upper(stem, device)) return true;
  if (stem.size() < 4) return false;
  const std::string_view port = stem.substr(0, 3);
  // All that follows the three letters must be one digit: "COM10" leaves "10" and is no device.
  return (equals_upper(port, "COM") || equals_upper(port, "LPT")) && is_port_digit(stem.substr(3));
}

}  // namespace grim
