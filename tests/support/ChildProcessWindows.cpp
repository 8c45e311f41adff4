/*
 * Starts a program with CreateProcessW, its output redirected to two inherited files, waits for it
 * without a time limit and reads the files back as its output. UTF-8 texts are converted to UTF-16
 * on the way in, and a text that does not convert, an output file that cannot be created or a
 * failed start ends in an exception.
 */
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "platform/FileSystem.h"
#include "platform/WindowsCommandLine.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/Unicode.h"

namespace testsupport {
namespace {

using platform::windows::ToWide;

std::wstring Wide(const std::string& text) {
  auto wide = ToWide(text);
  if (!wide) throw std::runtime_error("not UTF-8: " + text);
  return *wide;
}

std::string ReadAll(const std::string& path) {
  auto file = platform::InputFile::Open(path);
  if (!file) return {};
  std::string all;
  char buffer[65536];
  for (auto count = file.value().Read(buffer); count.ok() && count.value() > 0; count = file.value().Read(buffer)) {
    all.append(buffer, count.value());
  }
  return all;
}

// A file the child writes its output to; inherited by the child.
HANDLE InheritableFile(const std::string& path) {
  // TRUE makes the handle inheritable; without it the child could not use the handle named in its
  // startup data.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + path);
  return file;
}

}  // namespace

ProcessOutcome RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingDirectory, const std::vector<std::string>& environment) {
  // Output goes to files outside the working directory, so a scan of "." never sees them.
  TempDir capture;
  const std::string outPath = capture / "stdout";
  const std::string errPath = capture / "stderr";

  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // Windows hands a program one command line, not an array, so program and arguments are joined.
  // The result is kept in a variable because CreateProcessW may write into that buffer.
  std::wstring commandLine = Wide(platform::JoinWindowsArguments(words));
  // Exactly the given variables: "NAME=value" texts, each ended by a NUL, and one more NUL.
  std::wstring block;
  // The NUL is appended as a character; appended as a string literal it would count as empty and
  // be lost.
  for (const std::string& variable : environment) block += Wide(variable) + L'\0';
  block += L'\0';

  HANDLE out = InheritableFile(outPath);
  HANDLE err = InheritableFile(errPath);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessW(Wide(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT, block.data(), Wide(workingDirectory).c_str(),
                                        &startup, &process);
  // Saved before the CloseHandle calls, which may overwrite the thread's last error.
  const DWORD startError = ::GetLastError();
  ::CloseHandle(out);
  ::CloseHandle(err);
  if (!started) {
    throw std::runtime_error("cannot start " + program + ": " + platform::windows::SystemMessage(startError));
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);

  ProcessOutcome outcome;
  // The exit code is an unsigned DWORD, so large values turn negative: 0xC0000005 becomes
  // -1073741819.
  outcome.exitStatus = static_cast<int>(status);
  outcome.standardOutput = ReadAll(outPath);
  outcome.standardError = ReadAll(errPath);
  return outcome;
}

}  // namespace testsupport
