#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/WindowsErrorCodes.h"
#include "platform/WindowsReplace.h"

namespace {

using namespace platform::winerror;

// Each kind of call answers from its list, one entry per call; the last repeats.
struct ReplaceCase {
  const char* name;
  std::vector<std::uint32_t> posixResults, classicResults, moveResults;
  std::uint32_t expected;
  std::string expectedCalls;  // P: POSIX rename, C: classic rename, M: move by name, w: pause

  friend void PrintTo(const ReplaceCase& c, std::ostream* out) { *out << c.name; }
};

// `call` once, then pause and call again, `pauses` times.
std::string Repeated(const std::string& first, char call, int pauses) {
  std::string calls = first;
  for (int i = 0; i < pauses; ++i) calls += std::string("w") + call;
  return calls;
}

class ReplaceWindowsFile : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceWindowsFile, FallsBackOnlyWhereTheClassIsRefusedAndRetriesOnlyWhileTheFileIsHeld) {
  const ReplaceCase& c = GetParam();
  std::string calls;
  const auto answer = [&calls](char call, const std::vector<std::uint32_t>& results, std::size_t& made) {
    calls += call;
    return results.at(std::min(made++, results.size() - 1));
  };
  std::size_t posixCalls = 0, classicCalls = 0, moveCalls = 0;
  const platform::WindowsReplaceCalls fake{
      [&] { return answer('P', c.posixResults, posixCalls); },
      [&] { return answer('C', c.classicResults, classicCalls); },
      [&] { return answer('M', c.moveResults, moveCalls); },
      [&] { calls += 'w'; },
  };
  EXPECT_EQ(platform::ReplaceWindowsFile(fake), c.expected);
  EXPECT_EQ(calls, c.expectedCalls);
}

constexpr int kPauses = platform::kWindowsReplaceTries - 1;
constexpr std::uint32_t kHeld = kSharingViolation, kRefused = kInvalidParameter;

const ReplaceCase kReplaceCases[] = {
    {"PosixDone", {0}, {0}, {0}, 0, "P"},
    {"PosixHeldAWhile", {kHeld, kAccessDenied, 0}, {0}, {0}, 0, "PwPwP"},
    {"PosixHeldThroughout", {kAccessDenied}, {0}, {0}, kAccessDenied, Repeated("P", 'P', kPauses)},
    {"PosixSharingViolationThroughout", {kHeld}, {0}, {0}, kHeld, Repeated("P", 'P', kPauses)},
    // A failure about the file itself is reported as it is, neither retried nor tried another way.
    {"PosixOtherFailure", {kFileNotFound}, {0}, {0}, kFileNotFound, "P"},
    // The class refused: older systems, FAT, Wine.
    {"ClassicDone", {kRefused}, {0}, {0}, 0, "PC"},
    {"ClassicAfterNotSupported", {kNotSupported}, {0}, {0}, 0, "PC"},
    {"ClassicHeldAWhile", {kInvalidFunction}, {kAccessDenied, 0}, {0}, 0, "PCwC"},
    {"ClassicHeldThroughout", {kRefused}, {kAccessDenied}, {0}, kAccessDenied, Repeated("PC", 'C', kPauses)},
    {"ClassicOtherFailure", {kRefused}, {kFileNotFound}, {0}, kFileNotFound, "PC"},
    // Renames by handle refused altogether.
    {"MoveDone", {kRefused}, {kNotSupported}, {0}, 0, "PCM"},
    {"MoveHeldThroughout", {kRefused}, {kRefused}, {kHeld}, kHeld, Repeated("PCM", 'M', kPauses)},
    {"MoveRefusedToo", {kRefused}, {kRefused}, {kRefused}, kRefused, "PCM"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceWindowsFile, testing::ValuesIn(kReplaceCases),
                         [](const testing::TestParamInfo<ReplaceCase>& info) { return info.param.name; });

}  // namespace
