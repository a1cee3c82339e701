#include <string>
#include <string_view>

#include "platform.h"

namespace grim::platform {

namespace {

// Windows-1252 at 0x80 to 0x9F; the bytes it leaves undefined stand for the
// control characters of the same number, as Windows decodes them. From 0xA0
// on, the code page is Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

// Names are bytes to this system; the conversion is there for what is shared
// with Windows (the tests run the same table on both), and knows only
// Windows-1252.
unsigned system_ansi_code_page() { return 1252; }

std::u16string decode_ansi(std::string_view bytes, unsigned) {
  std::u16string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text += byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : static_cast<char16_t>(byte);
  }
  return text;
}

}  // namespace grim::platform
