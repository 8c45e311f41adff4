// windows.h first: shellapi.h builds on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/Process.h"
#include "platform/WindowsCommandLine.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/Unicode.h"

namespace platform {
namespace {

Error LastSystemError() { return Error(windows::SystemMessage(::GetLastError())); }

// The shell takes no text holding a NUL character: such a text becomes a
// null pointer.
std::optional<std::wstring> ShellText(const std::string& text) {
  if (text.find('\0') != std::string::npos) return std::nullopt;
  return windows::ToWide(text);
}

const wchar_t* PointerOf(const std::optional<std::wstring>& text) { return text ? text->c_str() : nullptr; }

UINT originalConsoleCodePage = 0;

void RestoreConsoleCodePage() { ::SetConsoleOutputCP(originalConsoleCodePage); }

}  // namespace

bool IsProcessElevated() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD returned = 0;
  const bool queried = ::GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &returned);
  ::CloseHandle(token);
  return queried && elevation.TokenIsElevated != 0;
}

Result<std::string> ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return LastSystemError();
    if (length < path.size()) {
      path.resize(length);
      return windows::ToUtf8(path);
    }
    path.resize(path.size() * 2);  // truncated
  }
}

std::vector<std::string> CommandLineArguments() {
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (words == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(windows::ToUtf8(words[i]));
  ::LocalFree(words);
  return arguments;
}

Result<std::string> CurrentDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
    if (length == 0) return LastSystemError();
    if (length < path.size()) {
      path.resize(length);
      return windows::ToUtf8(path);
    }
    path.resize(length);  // too small: `length` counts the terminating NUL
  }
}

Result<int> StartElevated(const std::string& executable, const std::vector<std::string>& arguments,
                          const std::string& directory) {
  std::optional<std::wstring> file = ShellText(executable);
  std::optional<std::wstring> parameters = ShellText(JoinWindowsArguments(arguments));
  // Without a directory the shell starts an elevated program in the system
  // folder, where it would find no cleaner.ini of the user's.
  std::optional<std::wstring> workingDirectory = ShellText(directory);
  HINSTANCE result = ::ShellExecuteW(nullptr, L"runas", PointerOf(file), PointerOf(parameters),
                                     PointerOf(workingDirectory), SW_SHOWNORMAL);
  // Above 32 means started; otherwise the thread's last error says why not.
  // The copy does the work: this process ends at once, successfully.
  if (reinterpret_cast<INT_PTR>(result) > 32) return 0;
  return LastSystemError();
}

void PrepareStandardStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (originalConsoleCodePage == 0) {
    originalConsoleCodePage = ::GetConsoleOutputCP();
    if (originalConsoleCodePage != 0 && originalConsoleCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
      std::atexit(RestoreConsoleCodePage);
    }
  }
}

}  // namespace platform
