#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::windows {

// UTF-8 to UTF-16 for the wide API; nothing when the text is not valid UTF-8.
std::optional<std::wstring> ToWide(std::string_view utf8);

// UTF-16 from the wide API to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::wstring_view wide);

}  // namespace platform::windows
