/*
 * Takes Windows paths apart and puts them together again as text, without asking the system about
 * them. Parse splits off the volume, Elements resolves "." and ".." in what follows, and Assemble
 * writes volume, root and elements back with backslashes; cleaning, the parent path and the volume
 * root test are built from these steps. Parsed paths and elements hold views into the caller's
 * text, which has to outlive them.
 */
#include "platform/WindowsPath.h"

#include <vector>

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsDriveVolume(std::string_view path) { return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':'; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
    if (x != y) return false;
  }
  return true;
}

enum class VolumeKind { None, Drive, Share, Device };

// A path taken apart: its volume, whether a root separator follows it, and
// the text after that.
struct ParsedPath {
  VolumeKind kind = VolumeKind::None;
  std::string volume;  // with backslashes only
  bool rooted = false;
  // Keeps its leading separator when the path is rooted, so that it can be handed back as written;
  // Elements skips it.
  std::string_view rest;
};

// Reads one element starting at `position` after skipping separators; moves
// `position` past it.
std::string_view NextElement(std::string_view path, std::size_t& position) {
  while (position < path.size() && IsSeparator(path[position])) ++position;
  std::size_t start = position;
  while (position < path.size() && !IsSeparator(path[position])) ++position;
  // Empty when only separators were left, with `position` then at the end of the text.
  return path.substr(start, position - start);
}

// "\\server\share\a" gives the Share volume "\\server\share", rooted, with the rest "\a"; "C:a"
// gives the Drive volume "C:", not rooted, with the rest "a". The volume is cut off first so that
// a later ".." cannot remove part of it.
ParsedPath Parse(std::string_view path) {
  ParsedPath parsed;
  std::size_t position = 0;
  if (IsDriveVolume(path)) {
    parsed.kind = VolumeKind::Drive;
    parsed.volume = path.substr(0, 2);
    position = 2;
  } else if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && (path[2] == '?' || path[2] == '.') &&
             IsSeparator(path[3])) {
    // "\\?\C:", "\\?\UNC\server\share" or "\\.\device"
    parsed.kind = VolumeKind::Device;
    parsed.volume = std::string("\\\\") + path[2] + "\\";
    position = 4;
    std::string_view first = NextElement(path, position);
    parsed.volume += first;
    if (EqualsIgnoringAsciiCase(first, "UNC")) {
      // Server and share belong to the volume here, as they do for a plain share, so that ".."
      // cannot climb out of the share.
      for (int i = 0; i < 2 && position < path.size(); ++i) {
        std::string_view element = NextElement(path, position);
        if (!element.empty()) parsed.volume.append("\\").append(element);
      }
    }
  } else if (path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2])) {
    parsed.kind = VolumeKind::Share;
    position = 2;
    parsed.volume = "\\\\";
    parsed.volume += NextElement(path, position);
    std::string_view share = NextElement(path, position);
    if (!share.empty()) parsed.volume.append("\\").append(share);
  }
  parsed.rest = path.substr(position);
  parsed.rooted = !parsed.rest.empty() && IsSeparator(parsed.rest.front());
  return parsed;
}

std::vector<std::string_view> Elements(const ParsedPath& parsed) {
  std::vector<std::string_view> elements;
  std::size_t position = 0;
  while (position < parsed.rest.size()) {
    std::string_view element = NextElement(parsed.rest, position);
    if (element.empty() || element == ".") continue;
    // Relative "a\..\..\b" ends as ".." and "b": the first ".." cancels "a", the second finds
    // nothing to cancel and is kept. In a rooted path the second is dropped and only "b" remains.
    if (element != "..") {
      elements.push_back(element);
    } else if (!elements.empty() && elements.back() != "..") {
      elements.pop_back();
    } else if (!parsed.rooted) {
      elements.push_back(element);  // a relative path may climb above its start
    }
  }
  return elements;
}

std::string Assemble(const ParsedPath& parsed, const std::vector<std::string_view>& elements, std::size_t count) {
  std::string result = parsed.volume;
  // Without a root no backslash is written: "C:a" lies under the drive's current directory, and
  // "C:\a" is another path.
  if (parsed.rooted) result += '\\';
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) result += '\\';
    result += elements[i];
  }
  return result;
}

}  // namespace

std::string CleanWindowsPath(std::string_view path) {
  ParsedPath parsed = Parse(path);
  std::vector<std::string_view> elements = Elements(parsed);
  std::string cleaned = Assemble(parsed, elements, elements.size());
  // Nothing is left of a relative path whose elements cancel out, such as "a\..", and "." stands
  // for that directory.
  return cleaned.empty() ? "." : cleaned;
}

std::string JoinWindowsPath(std::string_view first, std::string_view second) {
  if (first.empty() && second.empty()) return {};
  if (first.empty()) return CleanWindowsPath(second);
  if (second.empty()) return CleanWindowsPath(first);
  std::string joined;
  joined.reserve(first.size() + 1 + second.size());
  joined.append(first).append("\\").append(second);
  return CleanWindowsPath(joined);
}

std::string WindowsParentPath(std::string_view cleanedPath) {
  ParsedPath parsed = Parse(cleanedPath);
  std::vector<std::string_view> elements = Elements(parsed);
  if (elements.empty()) return {};
  // "C:\a" keeps zero elements and gives "C:\", since the volume and its root stay when the last
  // element goes.
  return Assemble(parsed, elements, elements.size() - 1);
}

bool IsWindowsVolumeRoot(std::string_view path) {
  ParsedPath parsed = Parse(path);
  // "C:\a\.." counts as a root too, since its elements cancel out, while "." does not, having
  // neither volume nor root.
  return (parsed.kind != VolumeKind::None || parsed.rooted) && Elements(parsed).empty();
}

bool IsAbsoluteWindowsPath(std::string_view path) {
  ParsedPath parsed = Parse(path);
  switch (parsed.kind) {
    case VolumeKind::Drive: return parsed.rooted;
    case VolumeKind::Share:
    case VolumeKind::Device: return true;
    case VolumeKind::None: return false;
  }
  return false;
}

std::string ToVerbatimWindowsPath(std::string_view absolutePath) {
  const std::string cleaned = CleanWindowsPath(absolutePath);
  const ParsedPath parsed = Parse(cleaned);
  switch (parsed.kind) {
    case VolumeKind::Share: return "\\\\?\\UNC\\" + cleaned.substr(2);
    // The first four characters are "\\?\" or "\\.\", so a path that is already verbatim does not
    // get a second prefix.
    case VolumeKind::Device: return "\\\\?\\" + cleaned.substr(4);
    case VolumeKind::Drive:
      if (parsed.rooted) return "\\\\?\\" + cleaned;
      break;
    case VolumeKind::None: break;
  }
  return cleaned;
}

RelativeWindowsPath SplitRelativeWindowsPath(std::string_view path) {
  const ParsedPath parsed = Parse(path);
  switch (parsed.kind) {
    case VolumeKind::None:
      if (parsed.rooted) return {"\\", std::string(parsed.rest)};
      return {".", std::string(path)};
    case VolumeKind::Drive:
      if (!parsed.rooted) return {parsed.volume, std::string(parsed.rest)};
      break;
    case VolumeKind::Share:
    case VolumeKind::Device: break;
  }
  return {"", std::string(path)};
}

std::string TrimTempPath(std::string_view systemTempPath) {
  // Cutting the backslash from "C:\" would leave "C:", the drive's current directory instead of
  // its root.
  const bool driveRoot = systemTempPath.size() == 3 && IsDriveVolume(systemTempPath);
  if (!driveRoot && !systemTempPath.empty() && systemTempPath.back() == '\\') systemTempPath.remove_suffix(1);
  return std::string(systemTempPath);
}

}  // namespace platform
