/*
 * Starts a program with CreateProcessW, its output and errors going to two inherited file handles,
 * waits for it and returns its exit code. Texts arrive as UTF-8 and are widened first; one that
 * cannot be widened throws.
 */
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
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

// A file the child writes its output to; inherited by the child.
HANDLE InheritableFile(const std::string& path) {
  // TRUE makes the handle inheritable; without it the child could not use the handle, even though
  // CreateProcessW is told to pass handles on.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + path);
  return file;
}

}  // namespace

int RunWithOutputFiles(const std::vector<std::string>& words, const std::string& workingDirectory,
                       const std::vector<std::string>& environment, const std::string& outPath,
                       const std::string& errPath) {
  // One string for all words, and not const, because CreateProcessW may write into the buffer.
  std::wstring commandLine = Wide(platform::JoinWindowsArguments(words));
  // Exactly the given variables: "NAME=value" texts, each ended by a NUL, and one more NUL.
  std::wstring block;
  // {"A=1", "B=2"} becomes A=1, NUL, B=2, NUL, NUL.
  for (const std::string& variable : environment) block += Wide(variable) + L'\0';
  block += L'\0';

  HANDLE out = InheritableFile(outPath);
  HANDLE err = InheritableFile(errPath);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  // Without this flag the three handles below would be ignored. The child gets no standard input.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // The program is named apart from the command line, so no search path is consulted.
  const BOOL started =
      ::CreateProcessW(Wide(words.front()).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT, block.data(), Wide(workingDirectory).c_str(), &startup, &process);
  // Read before the handles are closed, as those calls may change it. The child has its own
  // copies, so the parent's can go whether or not it started.
  const DWORD startError = ::GetLastError();
  ::CloseHandle(out);
  ::CloseHandle(err);
  if (!started) {
    throw std::runtime_error("cannot start " + words.front() + ": " + platform::windows::SystemMessage(startError));
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);

  // Codes above the int range turn negative: 0xC0000005 gives -1073741819.
  return static_cast<int>(status);
}

}  // namespace testsupport
