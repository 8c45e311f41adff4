#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>

#include <string>
#include <thread>
#include <vector>

#include "DirectoryLink.h"
#include "TempDir.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/WindowsCommandLine.h"
#include "platform/windows/Unicode.h"

namespace {

using Arguments = std::vector<std::string>;

const std::vector<Arguments> kArgumentCases = {
    {},
    {"-elev", "-scan"},
    {""},
    {"-elev", "", "-remove"},  // the empty word must survive, or -remove becomes a switch
    {"two words", "-remove"},
    {"C:\\Program Files\\", "x"},
    {"say \"hi\"", "a\\\"b", "\\\\server\\share\\"},
    {"tab\there", "line\nend", "-flag=a b"},
    {"\xc3\xa9t\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac"},
};

// How a Windows program splits the command line that carries `arguments`.
Arguments SplitAsWindowsDoes(const std::string& commandLine) {
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(platform::windows::ToWide(commandLine).value().c_str(), &count);
  Arguments split;
  for (int i = 1; i < count; ++i) split.push_back(platform::windows::ToUtf8(words[i]));
  ::LocalFree(words);
  return split;
}

TEST(WindowsCommandLine, QuotedArgumentsRoundTripThroughCommandLineToArgvW) {
  for (const Arguments& arguments : kArgumentCases) {
    const std::string parameters = platform::JoinWindowsArguments(arguments);
    EXPECT_EQ(SplitAsWindowsDoes("\"C:\\Program Files\\Tarnwick\\tarnwick-cli.exe\" " + parameters), arguments)
        << parameters;
  }
}

Arguments ReadRecord(const std::string& path) {
  auto file = platform::InputFile::Open(path);
  if (!file) return {"(no record)"};
  std::string all;
  char buffer[4096];
  for (auto count = file.value().Read(buffer); count.ok() && count.value() > 0; count = file.value().Read(buffer)) {
    all.append(buffer, count.value());
  }
  Arguments arguments;
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\0', start);
    arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

// Wine starts a "runas" request without a prompt, so the whole way through
// the shell can be followed there; on Windows it would wait for a consent.
// One start with every awkward kind of argument: each start costs seconds.
TEST(WindowsStartElevated, TheNewProcessReceivesExactlyTheArguments) {
  if (!testsupport::RunningUnderWine()) GTEST_SKIP() << "would show the consent prompt";
  auto self = platform::ExecutablePath();
  ASSERT_TRUE(self.ok()) << self.error().Message();
  const std::string recorder = platform::JoinPath(self.value(), "..\\argument_recorder.exe");
  testsupport::TempDir dir;
  const std::string record = dir / "record";
  ASSERT_TRUE(platform::SetEnvironment("TARNWICK_ARGUMENT_RECORD", record));
  Arguments arguments;
  for (const Arguments& some : kArgumentCases) arguments.insert(arguments.end(), some.begin(), some.end());

  ASSERT_FALSE(platform::StartElevated(recorder, arguments));
  // The shell does not wait for the new process; give up after a minute.
  for (int wait = 0; wait < 1200 && !platform::GetFileStatus(record).ok(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(ReadRecord(record), arguments);
}

TEST(WindowsStartElevated, FailureCarriesTheSystemReason) {
  auto error = platform::StartElevated("C:\\no\\such\\program.exe", {});
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->Message().empty());
}

TEST(WindowsProcess, ExecutablePathNamesThisProgram) {
  auto self = platform::ExecutablePath();
  ASSERT_TRUE(self.ok()) << self.error().Message();
  EXPECT_EQ(self.value().substr(self.value().size() - 19), "\\platform_tests.exe");
  EXPECT_TRUE(platform::GetFileStatus(self.value()).ok());
}

}  // namespace
