#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>

#include <string>
#include <thread>
#include <vector>

#include "DirectoryLink.h"
#include "ElevatedRecord.h"
#include "TempDir.h"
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

// Wine starts a "runas" request without a prompt, so the whole way through
// the shell can be followed there; on Windows it would wait for a consent.
// One start with every awkward kind of argument: each start costs seconds.
TEST(WindowsStartElevated, TheNewProcessRunsInTheGivenDirectoryWithExactlyTheArguments) {
  if (!testsupport::RunningUnderWine()) GTEST_SKIP() << "would show the consent prompt";
  auto self = platform::ExecutablePath();
  ASSERT_TRUE(self.ok()) << self.error().Message();
  const std::string recorder = platform::JoinPath(self.value(), "..\\elevated_recorder.exe");
  testsupport::TempDir dir;
  dir.MakeDirectory("the user's work");
  const std::string record = dir / "record";
  Arguments arguments{record, "exit:0"};
  for (const Arguments& some : kArgumentCases) arguments.insert(arguments.end(), some.begin(), some.end());

  auto status = platform::StartElevated(recorder, arguments, dir / "the user's work");
  ASSERT_TRUE(status.ok()) << status.error().Message();
  EXPECT_EQ(status.value(), 0);  // started: the caller is done
  // The shell does not wait for the new process; give up after a minute.
  for (int wait = 0; wait < 1200 && !platform::GetFileStatus(record).ok(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  auto seen = testsupport::ReadElevatedRecord(record);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->directory, dir / "the user's work");
  EXPECT_EQ(seen->arguments, arguments);
}

TEST(WindowsStartElevated, FailureCarriesTheSystemReason) {
  auto status = platform::StartElevated("C:\\no\\such\\program.exe", {}, "C:\\");
  ASSERT_FALSE(status.ok());
  EXPECT_FALSE(status.error().Message().empty());
}

TEST(WindowsProcess, CurrentDirectoryIsTheWorkingDirectory) {
  testsupport::TempDir dir;
  std::wstring previous(MAX_PATH, L'\0');
  previous.resize(::GetCurrentDirectoryW(static_cast<DWORD>(previous.size()), previous.data()));
  ASSERT_TRUE(::SetCurrentDirectoryW(platform::windows::ToWide(dir.path()).value().c_str()));
  auto current = platform::CurrentDirectory();
  ::SetCurrentDirectoryW(previous.c_str());
  ASSERT_TRUE(current.ok()) << current.error().Message();
  EXPECT_EQ(current.value(), dir.path());
}

TEST(WindowsProcess, ExecutablePathNamesThisProgram) {
  auto self = platform::ExecutablePath();
  ASSERT_TRUE(self.ok()) << self.error().Message();
  EXPECT_EQ(self.value().substr(self.value().size() - 19), "\\platform_tests.exe");
  EXPECT_TRUE(platform::GetFileStatus(self.value()).ok());
}

}  // namespace
