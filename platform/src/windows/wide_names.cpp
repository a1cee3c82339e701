/*
 * Finds the system's ANSI code page and turns bytes of a given code page into UTF-16, both falling
 * back to 1252.
 */
#include <windows.h>

#include <string>
#include <string_view>

#include "platform.h"

namespace grim::platform {

unsigned system_ansi_code_page() {
  DWORD code_page = 0;
  // The number arrives as a DWORD in what is declared a text buffer, so the size counts WCHARs: 4
  // / 2 = 2.
  const int got = GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                                 reinterpret_cast<LPWSTR>(&code_page), sizeof code_page / sizeof(WCHAR));
  // No ANSI code page (a Unicode-only locale) or UTF-8 itself: Western.
  if (got == 0 || code_page == 0 || code_page == CP_UTF8) return 1252;
  return code_page;
}

std::u16string decode_ansi(std::string_view bytes, unsigned code_page) {
  if (bytes.empty()) return {};
  const int length = static_cast<int>(bytes.size());
  const int count = MultiByteToWideChar(code_page, 0, bytes.data(), length, nullptr, 0);
  // A failed conversion is retried once as 1252; failing there gives an empty string, which ends
  // the recursion.
  if (count <= 0) return code_page == 1252 ? std::u16string() : decode_ansi(bytes, 1252);
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), length, wide.data(), count);
  // wchar_t is 16 bits on Windows, so the units copy one to one, surrogate pairs included.
  return std::u16string(wide.begin(), wide.end());
}

}  // namespace grim::platform
