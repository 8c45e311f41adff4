// windows.h first: shellapi.h builds on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/ElevatedRunSettings.h"
#include "platform/Environment.h"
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

// For display only: what is not UTF-8 shows as U+FFFD.
std::wstring DisplayedWide(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  std::wstring wide(static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

// A standard handle the process was given: a console, pipe or file. A GUI
// program started from a console gets none (or one of a console it is not
// attached to, which the system does not know as a file).
bool HasStandardHandle(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void ReopenOnConsole(std::FILE* stream, DWORD which) {
  if (std::freopen("CONOUT$", "w", stream) == nullptr) return;
  _setmode(_fileno(stream), _O_BINARY);
  ::SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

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

namespace {

// The words after the program name, run settings included.
std::vector<std::string> WholeCommandLine() {
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (words == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(windows::ToUtf8(words[i]));
  ::LocalFree(words);
  return arguments;
}

}  // namespace

std::vector<std::string> CommandLineArguments() {
  std::vector<std::string> arguments = WholeCommandLine();
  (void)TakeRunSettings(arguments);
  return arguments;
}

void TakeElevatedRunSettings() {
  std::vector<std::string> arguments = WholeCommandLine();
  for (const RunSetting& setting : TakeRunSettings(arguments)) {
    const std::optional<std::wstring> name = windows::ToWide(setting.name);
    const std::optional<std::wstring> value = setting.value ? windows::ToWide(*setting.value) : std::nullopt;
    // A value that is not valid text leaves the setting unset rather than the copy's own.
    if (name) ::SetEnvironmentVariableW(name->c_str(), PointerOf(value));
  }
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
  // The consent prompt gives the copy an environment of its own: the run's
  // settings go along on its command line.
  std::optional<std::wstring> parameters = ShellText(JoinWindowsArguments(WithRunSettings(arguments, GetEnvironment)));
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

void SuppressSystemErrorDialogs() {
  ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

void PrepareStandardStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

void UseParentConsole() {
  const bool hasOutput = HasStandardHandle(STD_OUTPUT_HANDLE);
  const bool hasErrors = HasStandardHandle(STD_ERROR_HANDLE);
  if ((hasOutput && hasErrors) || !::AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!hasOutput) ReopenOnConsole(stdout, STD_OUTPUT_HANDLE);
  if (!hasErrors) ReopenOnConsole(stderr, STD_ERROR_HANDLE);
}

void WriteText(std::FILE* stream, std::string_view text) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) {
    std::fwrite(text.data(), 1, text.size(), stream);
    return;
  }
  std::fflush(stream);
  const std::wstring wide = DisplayedWide(text);
  std::size_t done = 0;
  while (done < wide.size()) {
    // Consoles take a bounded amount per call; a surrogate pair stays whole.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
    if (done + chunk < wide.size() && IS_HIGH_SURROGATE(wide[done + chunk - 1])) --chunk;
    DWORD written = 0;
    if (!::WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) || written == 0) return;
    done += written;
  }
}

}  // namespace platform
