/*
 * Checks how a drive mask and a type per letter become a list of drive roots. The types come from
 * a callback backed by a table, so no real drive is touched. The callback also logs the letters it
 * is asked about, which must be those of the mask and no others.
 */
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/WindowsDrives.h"

namespace {

using platform::DriveRoot;

// The values are those Windows returns from GetDriveType.
constexpr unsigned kUnknown = 0, kNoRootDirectory = 1, kRemovable = 2, kFixed = 3, kRemote = 4, kCdRom = 5;

// Bit 0 stands for A, so "DC" gives bits 3 and 2, or 0xC, whatever the order of the text. Only
// capital letters are valid, since others would shift by the wrong amount.
std::uint32_t Letters(std::string_view letters) {
  std::uint32_t mask = 0;
  for (char letter : letters) mask |= std::uint32_t{1} << (letter - 'A');
  return mask;
}

struct DrivesCase {
  const char* name;
  std::uint32_t mask;
  std::map<char, unsigned> types;
  std::vector<DriveRoot> expected;

  friend void PrintTo(const DrivesCase& c, std::ostream* out) { *out << c.name; }
};

class WindowsDriveRoots : public testing::TestWithParam<DrivesCase> {};

TEST_P(WindowsDriveRoots, ListsReportedLettersAndNeverAsksAboutOthers) {
  const DrivesCase& c = GetParam();
  std::string asked;
  const auto roots = platform::WindowsDriveRoots(c.mask, [&](char letter) {
    asked += letter;
    // A letter without a type in the table makes at() throw, so a question about an unreported
    // drive cannot pass unnoticed.
    return c.types.at(letter);
  });
  EXPECT_EQ(roots, c.expected);
  std::string reported;
  for (int index = 0; index < 26; ++index) {
    // Only the 26 low bits have letters. This rebuilds them in ascending order, so the comparison
    // also proves that each is asked about once and in order.
    if (c.mask & (std::uint32_t{1} << index)) reported += static_cast<char>('A' + index);
  }
  EXPECT_EQ(asked, reported);
}

// Remote drives carry the true flag in the expected root. The mask 0xFC000000 sets bits 26 to 31,
// which must yield neither a root nor a question.
const DrivesCase kDriveCases[] = {
    {"NoDrives", 0, {}, {}},
    {"FixedDrivesInLetterOrder", Letters("DC"), {{'C', kFixed}, {'D', kFixed}}, {{"C:\\"}, {"D:\\"}}},
    // Empty card-reader slots and optical drives are reported by the mask: they
    // are listed to be checked, which the error mode keeps free of dialogs.
    {"RemovableAndOpticalChecked", Letters("EF"), {{'E', kRemovable}, {'F', kCdRom}}, {{"E:\\"}, {"F:\\"}}},
    {"NetworkDriveListedUnchecked", Letters("CN"), {{'C', kFixed}, {'N', kRemote}}, {{"C:\\"}, {"N:\\", true}}},
    {"VanishedLetterLeftOut", Letters("CG"), {{'C', kFixed}, {'G', kNoRootDirectory}}, {{"C:\\"}}},
    {"UnknownTypeChecked", Letters("H"), {{'H', kUnknown}}, {{"H:\\"}}},
    {"AAndZ", Letters("AZ"), {{'A', kRemovable}, {'Z', kRemote}}, {{"A:\\"}, {"Z:\\", true}}},
    {"BitsBeyondZIgnored", Letters("C") | 0xFC000000u, {{'C', kFixed}}, {{"C:\\"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, WindowsDriveRoots, testing::ValuesIn(kDriveCases),
                         [](const testing::TestParamInfo<DrivesCase>& info) { return info.param.name; });

}  // namespace
