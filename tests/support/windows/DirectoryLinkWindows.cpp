/*
 * Makes a directory link and removes it again, in one of two ways. On Windows itself
 * CreateSymbolicLinkW does it. Under Wine the host's ln and rm do it on host paths, and because
 * their exit status cannot be had, the code polls the file attributes until the link appears or is
 * gone. An empty failure_ means that the link was made.
 */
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

// Gives null when the module lacks the export, which is how callers tell Wine from Windows.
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
  // Copied before the buffer, which the caller of Wine's export has to free, goes back to the
  // process heap.
  std::string result = unixPath;
  ::HeapFree(::GetProcessHeap(), 0, unixPath);
  return result;
}

// Starts a host program (Wine starts Unix executables too). Wine neither
// waits for such a program nor reports its exit status, so callers wait for
// its outcome instead.
std::string RunHostProgram(const std::vector<std::string>& words) {
  std::wstring commandLine = ToWide(platform::JoinWindowsArguments(words)).value_or(L"");
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // With no separate program name, the first word of the command line names the program.
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
    return "cannot start " + words.front() + ": " + platform::windows::SystemMessage(::GetLastError());
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // Empty means only that the program started, not that it did its work.
  return {};
}

// Describes a link itself, not its target, so the reparse bit shows.
DWORD Attributes(const std::string& path) { return ::GetFileAttributesW(ToWide(path).value_or(L"").c_str()); }

bool IsDirectoryLink(DWORD attributes) {
  const DWORD expected = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  // INVALID_FILE_ATTRIBUTES has every bit set and would pass the mask test, so it is ruled out
  // first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & expected) == expected;
}

// Polls for up to a minute until `done` holds.
template <typename Condition>
bool WaitFor(Condition done) {
  // 6000 tries 10 ms apart make 60 seconds, and the last sleep is followed by one more check.
  for (int attempt = 0; attempt < 6000; ++attempt) {
    if (done()) return true;
    ::Sleep(10);
  }
  return done();
}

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
    // ln may still be running here; without the wait a test could look before its link exists.
    if (failure_.empty() && !WaitFor([this] { return IsDirectoryLink(Attributes(linkPath_)); })) {
      failure_ = "ln made no directory link at " + linkPath_;
    }
    return;
  }
  auto link = ToWide(linkPath_);
  auto target = ToWide(targetPath);
  // The directory flag is needed because Windows keeps file and directory links apart. The other
  // flag lets a user without the symlink privilege make one in developer mode.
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
    if (!unixLink.empty() && RunHostProgram({"/bin/rm", "-f", unixLink}).empty()) {
      // Waits so that the link is gone before an enclosing directory is removed. The result is
      // ignored, since a destructor has nobody to tell.
      WaitFor([this] { return !IsDirectoryLink(Attributes(linkPath_)); });
    }
  } else if (auto link = ToWide(linkPath_); link && failure_.empty()) {
    ::RemoveDirectoryW(link->c_str());  // a directory link goes as a link
  }
}

}  // namespace testsupport
