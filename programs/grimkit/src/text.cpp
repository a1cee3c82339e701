#include "grimkit/text.h"

#include "platform/console.h"

namespace grimkit {

namespace {

// The length of the valid UTF-8 sequence that starts `text` at `at`, or 0.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte, tighter where a lead byte demands it
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  return length;
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string json = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8_sequence_length(text, at);
    if (length > 1) {
      json.append(text.substr(at, length));
      at += length;
      continue;
    }
    if (byte == '"' || byte == '\\') {
      json += '\\';
      json += static_cast<char>(byte);
    } else if (length == 0 || byte < 0x20 || byte == 0x7F) {
      json += grim::format_text("\\u%04x", static_cast<unsigned>(byte));
    } else {
      json += static_cast<char>(byte);
    }
    ++at;
  }
  return json + "\"";
}

std::string tag_text(const std::array<std::uint8_t, 4>& tag) {
  std::string text;
  for (const std::uint8_t byte : tag) {
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') text += static_cast<char>(byte);
    else text += grim::format_text("\\x%02X", static_cast<unsigned>(byte));
  }
  return text;
}

}  // namespace grimkit
