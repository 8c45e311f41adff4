#pragma once

// Windows path rules as pure text functions. They are built and tested on
// every platform; the Windows file system uses them for the platform's path
// joining and for the paths it hands to the system.

#include <string>
#include <string_view>

namespace platform {

// Lexical clean-up of a Windows path. The volume ("C:", "\\server\share",
// "\\?\C:", "\\?\UNC\server\share", "\\.\device") is kept as written apart
// from its separators; "/" becomes "\", repeated separators collapse, "."
// goes, ".." removes the element before it and never climbs above the
// volume's root. A relative path keeps the ".." it cannot resolve. An empty
// path becomes ".", a bare volume stays as it is ("C:" or "\\server\share").
std::string CleanWindowsPath(std::string_view path);

// The non-empty parts joined with one backslash and cleaned; empty when both
// parts are empty.
std::string JoinWindowsPath(std::string_view first, std::string_view second);

// The directory that holds a cleaned path: its last element removed. Empty
// when there is none: a bare volume, a volume's root, or a single relative
// element.
std::string WindowsParentPath(std::string_view cleanedPath);

// Whether a path is a volume or a root and nothing after it: "C:\", "\",
// "\\server\share", "\\?\Volume{...}\", or "C:" (the drive's current
// directory). None of them is an entry that a directory holds.
bool IsWindowsVolumeRoot(std::string_view path);

// Whether a path names its location completely: a drive with a root
// ("C:\x"), a UNC share or a device path. "C:x" and "\x" are not.
bool IsAbsoluteWindowsPath(std::string_view path);

// The verbatim form ("\\?\C:\x", "\\?\UNC\server\share\x") of an absolute
// path, which the system takes exactly as written: no 260-character limit,
// and no name rewritten (the system's own path handling drops a trailing dot
// or space, so that "foo." names "foo", and turns "nul" or "CON.txt" into a
// device). The path is cleaned first, so "." and ".." are resolved here; a
// device path ("\\.\x") becomes "\\?\x". A path that is not absolute comes
// back cleaned, without the prefix.
std::string ToVerbatimWindowsPath(std::string_view absolutePath);

// A path that is not absolute, split into the part the system resolves
// against the working directory ("." for "x", "C:" for "C:x", "\" for "\x")
// and the rest, to be joined to that answer as written. An absolute path has
// no such part: its base is empty.
struct RelativeWindowsPath {
  std::string base;
  std::string rest;
};
RelativeWindowsPath SplitRelativeWindowsPath(std::string_view path);

// The system's temporary directory text with its trailing backslash removed,
// unless the text is a drive root ("C:\").
std::string TrimTempPath(std::string_view systemTempPath);

}  // namespace platform
