#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::windows {

// The program's text (WTF-8, see platform/Wtf8.h) to UTF-16 for the wide
// API; nothing when the text is not WTF-8.
std::optional<std::wstring> ToWide(std::string_view text);

// UTF-16 from the wide API to the program's text. Nothing is lost: a lone
// surrogate keeps its WTF-8 form and ToWide gives it back. Shown to a user,
// such bytes come out as U+FFFD; that replacement is the display's alone.
std::string ToUtf8(std::wstring_view wide);

}  // namespace platform::windows
