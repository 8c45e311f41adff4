/*
 * Drives the deletion logic with scripted calls instead of real files, so every error code can be
 * produced on any system. Each case gives the result of the POSIX mark and those of the classic
 * mark, and the fakes log one letter per call. The test then compares the returned error and the
 * log, which shows whether the fallback ran and how often it was retried.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/WindowsDisposition.h"
#include "platform/WindowsErrorCodes.h"

namespace {

using namespace platform::winerror;

struct DispositionCase {
  const char* name;
  bool directory;
  std::uint32_t posixResult;
  std::vector<std::uint32_t> classicResults;  // one per call, in order; the last repeats
  std::uint32_t expected;
  std::string expectedCalls;  // P: POSIX mark, C: classic mark, w: pause

  // GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
  // case.
  friend void PrintTo(const DispositionCase& c, std::ostream* out) { *out << c.name; }
};

class MarkForDeletion : public testing::TestWithParam<DispositionCase> {};

TEST_P(MarkForDeletion, FallsBackOnlyWhereRefusedAndRetriesOnlyANonEmptyDirectory) {
  const DispositionCase& c = GetParam();
  std::string calls;
  std::size_t classicCalls = 0;
  const platform::WindowsDispositionCalls fake{
      [&] {
        calls += 'P';
        return c.posixResult;
      },
      [&] {
        calls += 'C';
        // The index stops at the last entry: three results serve calls 0, 1 and 2, and a single
        // one serves every call. The list must not be empty, or at() throws.
        const std::size_t index = std::min(classicCalls++, c.classicResults.size() - 1);
        return c.classicResults.at(index);
      },
      [&] { calls += 'w'; },
  };
  EXPECT_EQ(platform::MarkWindowsEntryForDeletion(fake, c.directory), c.expected);
  // The log is needed beside the result: a file wrongly retried would return the same error in the
  // end.
  EXPECT_EQ(calls, c.expectedCalls);
}

// Where no fallback is expected the classic result is 0, so a wrong fallback would turn the
// expected error into success. A directory that stays full gets five classic marks with four
// pauses between them.
const DispositionCase kCases[] = {
    {"PosixMarkDone", false, 0, {0}, 0, "P"},
    {"PosixMarkOfDirectoryDone", true, 0, {0}, 0, "P"},
    // Refusals that are about the entry, not the class, are reported as they are.
    {"PosixAccessDenied", false, kAccessDenied, {0}, kAccessDenied, "P"},
    {"PosixSharingViolation", false, kSharingViolation, {0}, kSharingViolation, "P"},
    {"PosixDirectoryNotEmpty", true, kDirectoryNotEmpty, {0}, kDirectoryNotEmpty, "P"},
    // The class refused: FAT, exFAT, some shares.
    {"InvalidParameterFallsBack", false, kInvalidParameter, {0}, 0, "PC"},
    {"NotSupportedFallsBack", false, kNotSupported, {0}, 0, "PC"},
    {"InvalidFunctionFallsBack", true, kInvalidFunction, {0}, 0, "PC"},
    {"ClassicFailureReported", false, kInvalidParameter, {kAccessDenied}, kAccessDenied, "PC"},
    {"DirectoryEmptiedWhileWaiting", true, kInvalidParameter, {kDirectoryNotEmpty, kDirectoryNotEmpty, 0}, 0, "PCwCwC"},
    {"DirectoryNeverEmptied", true, kNotSupported, {kDirectoryNotEmpty}, kDirectoryNotEmpty, "PCwCwCwCwC"},
    {"DirectoryOtherFailureNotRetried", true, kInvalidParameter, {kAccessDenied}, kAccessDenied, "PC"},
    {"FileNeverRetried", false, kInvalidParameter, {kDirectoryNotEmpty}, kDirectoryNotEmpty, "PC"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MarkForDeletion, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DispositionCase>& info) { return info.param.name; });

}  // namespace
