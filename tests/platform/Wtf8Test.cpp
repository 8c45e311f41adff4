/*
 * Checks the conversion between UTF-16 names and WTF-8, the extension of UTF-8 that can also hold
 * unpaired surrogates. The table is run in both directions, so an entry fixes the spelling of a
 * name and its way back; a separate list holds byte strings that the decoder must refuse.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Wtf8.h"

namespace {

struct Wtf8Case {
  const char* name;
  // May hold unpaired surrogates, which Windows permits in file names and strict UTF-8 cannot
  // express.
  std::u16string units;
  std::string text;
};

void PrintTo(const Wtf8Case& c, std::ostream* out) { *out << c.name; }

class Wtf8Test : public testing::TestWithParam<Wtf8Case> {};

TEST_P(Wtf8Test, SpellsEveryNameOnceAndGivesItBack) {
  EXPECT_EQ(platform::Utf16ToWtf8(GetParam().units), GetParam().text);
  EXPECT_EQ(platform::Wtf8ToUtf16(GetParam().text), GetParam().units);
}

// A high unit pairs with a low one directly after it: D83D DE00 is U+1F600, four bytes, while a
// lone D800 becomes the three bytes ED A0 80. The LoneHigh literal is split because "b" would
// otherwise be read as another hex digit of the escape.
INSTANTIATE_TEST_SUITE_P(
    Table, Wtf8Test,
    testing::Values(Wtf8Case{"Empty", {}, ""}, Wtf8Case{"Ascii", {u'a', u'.', u'b'}, "a.b"},
                    Wtf8Case{"TwoAndThreeBytes", {0xE9, 0x20AC}, "\xC3\xA9\xE2\x82\xAC"},
                    Wtf8Case{"RealReplacementCharacter", {0xFFFD}, "\xEF\xBF\xBD"},
                    Wtf8Case{"ValidPair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
                    Wtf8Case{"LoneHigh",
                             {u'a', 0xD800, u'b'},
                             "a\xED\xA0\x80"
                             "b"},
                    Wtf8Case{"LoneLow", {0xDC00}, "\xED\xB0\x80"},
                    Wtf8Case{"LastHighAndLastLow", {0xDBFF, u'-', 0xDFFF}, "\xED\xAF\xBF-\xED\xBF\xBF"},
                    Wtf8Case{"HighHigh", {0xD83D, 0xD83D}, "\xED\xA0\xBD\xED\xA0\xBD"},
                    Wtf8Case{"LowBeforeHigh", {0xDE00, 0xD83D}, "\xED\xB8\x80\xED\xA0\xBD"},
                    Wtf8Case{"HighThenPair", {0xD800, 0xD83D, 0xDE00}, "\xED\xA0\x80\xF0\x9F\x98\x80"},
                    Wtf8Case{"HighAtTheEnd", {u'x', 0xD83D}, "x\xED\xA0\xBD"}),
    [](const testing::TestParamInfo<Wtf8Case>& info) { return std::string(info.param.name); });

TEST(Wtf8, RefusesWhatIsNotWtf8) {
  for (const char* text : {
           "\xFF",              // no UTF-8 byte
           "a\x80",             // a continuation alone
           "\xC0\xAF",          // overlong "/"
           "\xE0\x80\xAE",      // overlong "."
           "\xED\xA0",          // a surrogate cut short
           "\xF4\x90\x80\x80",  // above U+10FFFF
           // A pair spelt as two surrogates: it has the four-byte form as its spelling.
           "\xED\xA0\xBD\xED\xB8\x80",
       }) {
    // PrintToString escapes the bytes, which would be unreadable in a failure message.
    EXPECT_EQ(platform::Wtf8ToUtf16(text), std::nullopt) << testing::PrintToString(std::string(text));
  }
}

}  // namespace
