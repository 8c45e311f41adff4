#pragma once

// WTF-8: UTF-8 that also spells an unpaired UTF-16 surrogate, as its own
// three-byte form (ED A0 80 to ED BF BF). Windows names are UTF-16 that need
// not be valid, and an NTFS name may hold a lone surrogate; in WTF-8 every
// such name has exactly one spelling and comes back unchanged, so the program
// can find, measure and remove it as itself. Built and tested everywhere; the
// Windows layer converts every name with it.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Any UTF-16 text in WTF-8: a valid surrogate pair as its character's
// four-byte form, a lone surrogate as its three-byte form.
std::string Utf16ToWtf8(std::u16string_view units);

// The UTF-16 that WTF-8 text spells; nothing when the text is not WTF-8: a
// byte outside any UTF-8 sequence, an overlong form, or a high surrogate's
// three-byte form followed by a low one's (that pair has the four-byte form
// as its one spelling).
std::optional<std::u16string> Wtf8ToUtf16(std::string_view text);

}  // namespace platform
