#include <windows.h>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DirectoryLink.h"
#include "ElevatedRecord.h"
#include "FileText.h"
#include "TempDir.h"
#include "platform/ElevatedRunSettings.h"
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

// The consent prompt gives the copy an environment of its own. A stand-in
// starts the copy as StartElevated has the shell start it, with an
// environment holding none of the caller's settings and a stale one the
// caller has unset: the copy still runs with exactly the caller's settings.
TEST(WindowsStartElevated, TheCopyRunsWithTheCallersSettingsWhateverItsEnvironment) {
  auto self = platform::ExecutablePath();
  ASSERT_TRUE(self.ok()) << self.error().Message();
  const std::string recorder = platform::JoinPath(self.value(), "..\\elevated_recorder.exe");
  testsupport::TempDir dir;
  const std::string record = dir / "record";
  const std::string tricky = "3 \"quoted\" a=b \\";
  const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
    if (name == "TARNWICK_SIMULATE") return "1";
    if (name == "TARNWICK_THREADS") return tricky;
    if (name == "TEMP") return dir / "t\xc3\xa9mp";
    if (name == "TMP") return "";
    return std::nullopt;
  };
  const Arguments arguments{record, "exit:0", "-scan"};
  std::wstring commandLine =
      platform::windows::ToWide(platform::QuoteWindowsArgument(recorder) + " " +
                                platform::JoinWindowsArguments(platform::WithRunSettings(arguments, lookup)))
          .value();
  std::wstring systemRoot(MAX_PATH, L'\0');
  systemRoot.resize(::GetEnvironmentVariableW(L"SystemRoot", systemRoot.data(), MAX_PATH));
  std::wstring environment = L"SystemRoot=" + systemRoot + L'\0' + L"TARNWICK_TESTCREATE=1" + L'\0' + L'\0';
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                               environment.data(), nullptr, &startup, &process));
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  EXPECT_EQ(status, 0u);

  auto seen = testsupport::ReadElevatedRecord(record);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->arguments, arguments);
  EXPECT_EQ(testsupport::ReadFileText(record + ".settings"),
            "TARNWICK_SIMULATE=1\nTARNWICK_THREADS=" + tricky + "\nTEMP=" + (dir / "t\xc3\xa9mp") + "\nTMP=\n");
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

TEST(WindowsProcess, SystemErrorDialogsAreSuppressedAndOtherModeBitsKept) {
  const UINT original = ::SetErrorMode(SEM_NOGPFAULTERRORBOX);
  platform::SuppressSystemErrorDialogs();
  const UINT mode = ::GetErrorMode();
  ::SetErrorMode(original);
  EXPECT_EQ(mode, static_cast<UINT>(SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX));
}

// The C runtime's stream over a handle of ours; closing it closes the handle.
std::FILE* StreamOver(HANDLE handle) {
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
  return descriptor < 0 ? nullptr : _fdopen(descriptor, "wb");
}

const std::string kMixedText = "A\xc3\xa9\xe2\x82\xac\xce\xa9 \xf0\x9f\x98\x80\n";  // é, €, Ω, a pair

TEST(WindowsWriteText, AStreamThatIsNoConsoleGetsTheUtf8Bytes) {
  testsupport::TempDir dir;
  const std::string path = dir / "out.txt";
  std::FILE* stream = _wfopen(platform::windows::ToWide(path).value().c_str(), L"wb");
  ASSERT_NE(stream, nullptr);
  platform::WriteText(stream, kMixedText);
  platform::WriteText(stream, std::string("\xff\x00x", 3));  // not UTF-8: still the bytes as they are
  std::fclose(stream);
  EXPECT_EQ(testsupport::ReadFileText(path), kMixedText + std::string("\xff\x00x", 3));
}

// Where this process has a console: the text reaches its cells as UTF-16,
// whatever the code page, and the code page stays as it was.
TEST(WindowsWriteText, AConsoleGetsTheCharactersAndKeepsItsCodePage) {
  HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console here";
  const UINT original = ::GetConsoleOutputCP();
  if (!::SetConsoleOutputCP(437)) {
    ::CloseHandle(console);
    GTEST_SKIP() << "the console's code page cannot be set here";
  }
  CONSOLE_SCREEN_BUFFER_INFO before{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(console, &before));
  std::FILE* stream = StreamOver(console);
  ASSERT_NE(stream, nullptr);
  std::fputs("buffered ", stream);  // goes first
  platform::PrepareStandardStreams();
  platform::WriteText(stream, "A\xc3\xa9\xe2\x82\xac\xce\xa9Z");
  const UINT after = ::GetConsoleOutputCP();
  wchar_t cells[16] = {};
  DWORD read = 0;
  const BOOL gotCells = ::ReadConsoleOutputCharacterW(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), cells,
                                                      14, before.dwCursorPosition, &read);
  std::fputs("\n", stream);
  std::fclose(stream);
  ::SetConsoleOutputCP(original);
  EXPECT_EQ(after, 437u);
  ASSERT_TRUE(gotCells);
  EXPECT_EQ(std::wstring(cells, read), L"buffered A\u00e9\u20ac\u03a9Z");
}

}  // namespace
