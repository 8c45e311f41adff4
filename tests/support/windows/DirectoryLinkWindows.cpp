#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DirectoryLink.h"
#include "platform/WindowsCommandLine.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/Unicode.h"

namespace testsupport {
namespace {

using platform::windows::ToWide;

template <typename Function>
Function WineFunction(const wchar_t* module, const char* name) {
  FARPROC function = ::GetProcAddress(::GetModuleHandleW(module), name);
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(function));
}

// The host's name for a Windows path, through Wine's own export.
std::string UnixPath(const std::string& path) {
  using Converter = char*(CDECL*)(const wchar_t*);
  auto convert = WineFunction<Converter>(L"kernel32.dll", "wine_get_unix_file_name");
  if (convert == nullptr) return {};
  char* unixPath = convert(ToWide(path).value_or(L"").c_str());
  if (unixPath == nullptr) return {};
  std::string result = unixPath;
  ::HeapFree(::GetProcessHeap(), 0, unixPath);
  return result;
}

// Runs a host program (Wine starts Unix executables too) and waits for it.
// Wine does not report such a program's exit status reliably, so callers
// look at the outcome instead.
std::string RunHostProgram(const std::vector<std::string>& words) {
  std::wstring commandLine = ToWide(platform::JoinWindowsArguments(words)).value_or(L"");
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
    return "cannot start " + words.front() + ": " + platform::windows::SystemMessage(::GetLastError());
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return {};
}

DWORD Attributes(const std::string& path) { return ::GetFileAttributesW(ToWide(path).value_or(L"").c_str()); }

}  // namespace

bool RunningUnderWine() { return WineFunction<void (*)()>(L"ntdll.dll", "wine_get_version") != nullptr; }

DirectoryLink::DirectoryLink(std::string linkPath, const std::string& targetPath) : linkPath_(std::move(linkPath)) {
  if (RunningUnderWine()) {
    std::string unixLink = UnixPath(linkPath_);
    std::string unixTarget = UnixPath(targetPath);
    if (unixLink.empty() || unixTarget.empty()) {
      failure_ = "no host path for " + linkPath_;
      return;
    }
    failure_ = RunHostProgram({"/bin/ln", "-s", unixTarget, unixLink});
    const DWORD attributes = Attributes(linkPath_);
    const DWORD expected = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (failure_.empty() && (attributes == INVALID_FILE_ATTRIBUTES || (attributes & expected) != expected)) {
      failure_ = "ln made no directory link at " + linkPath_;
    }
    return;
  }
  auto link = ToWide(linkPath_);
  auto target = ToWide(targetPath);
  if (!link || !target ||
      !::CreateSymbolicLinkW(link->c_str(), target->c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    failure_ = "CreateSymbolicLinkW: " + platform::windows::SystemMessage(::GetLastError());
  }
}

DirectoryLink::~DirectoryLink() {
  if (RunningUnderWine()) {
    // Whatever ln left behind goes from the host side.
    std::string unixLink = UnixPath(linkPath_);
    if (!unixLink.empty()) RunHostProgram({"/bin/rm", "-f", unixLink});
  } else if (auto link = ToWide(linkPath_); link && failure_.empty()) {
    ::RemoveDirectoryW(link->c_str());  // a directory link goes as a link
  }
}

}  // namespace testsupport
