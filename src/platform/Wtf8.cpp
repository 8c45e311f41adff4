/*
 * Converts between UTF-16 that may hold unpaired surrogates and WTF-8 bytes. Encoding joins each
 * valid pair first, so only lone surrogates reach the encoder as such. Decoding tries ordinary
 * UTF-8 at each position and falls back to the three-byte surrogate form only where that fails.
 */
#include "platform/Wtf8.h"

#include "platform/Utf8.h"

namespace platform {
namespace {

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The surrogate whose three-byte form starts `text`, or 0.
char16_t SpeltSurrogate(std::string_view text) {
  if (text.size() < 3) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (byte(0) != 0xED || byte(1) < 0xA0 || byte(1) > 0xBF || (byte(2) & 0xC0) != 0x80) return 0;
  // ED A0 80 gives 0xD000 | (0x20 << 6) | 0 = 0xD800.
  return static_cast<char16_t>(0xD000 | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
}

}  // namespace

std::string Utf16ToWtf8(std::u16string_view units) {
  std::string text;
  text.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t codePoint = units[i];
    if (IsHighSurrogate(codePoint) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The increment consumes the low
      // half, which would otherwise be encoded again.
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    AppendUtf8(text, codePoint);
  }
  return text;
}

std::optional<std::u16string> Wtf8ToUtf16(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  bool afterHighSurrogate = false;
  while (!text.empty()) {
    const Utf8Character character = DecodeUtf8(text);
    if (character.valid) {
      if (character.codePoint < 0x10000) {
        units += static_cast<char16_t>(character.codePoint);
      } else {
        const char32_t offset = character.codePoint - 0x10000;
        units += static_cast<char16_t>(0xD800 + (offset >> 10));
        units += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
      }
      // An ordinary character in between breaks the pairing: spelt D800, then a letter, then spelt
      // DC00 is accepted as two lone surrogates.
      afterHighSurrogate = false;
      text.remove_prefix(character.length);
      continue;
    }
    const char16_t surrogate = SpeltSurrogate(text);
    if (surrogate == 0 || (afterHighSurrogate && IsLowSurrogate(surrogate))) return std::nullopt;
    units += surrogate;
    afterHighSurrogate = IsHighSurrogate(surrogate);
    text.remove_prefix(3);
  }
  return units;
}

}  // namespace platform
