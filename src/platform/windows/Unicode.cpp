/*
 * Converts between the program's WTF-8 text and the wide API's strings by way of char16_t strings,
 * copying unit by unit, which needs both character types equally wide.
 */
#include "platform/windows/Unicode.h"

#include "platform/Wtf8.h"

namespace platform::windows {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the wide API is UTF-16");

std::optional<std::wstring> ToWide(std::string_view text) {
  std::optional<std::u16string> units = Wtf8ToUtf16(text);
  if (!units) return std::nullopt;
  return std::wstring(units->begin(), units->end());
}

std::string ToUtf8(std::wstring_view wide) { return Utf16ToWtf8(std::u16string(wide.begin(), wide.end())); }

}  // namespace platform::windows
