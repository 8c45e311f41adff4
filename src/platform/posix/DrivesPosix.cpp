/*
 * Lists the places that may be offered as drives and measures the space on one.
 * DriveRootCandidates reads the kernel's mount table in pieces into one string, and
 * LocalBlockDeviceMountPoints parses that text line by line: it splits the fields, unescapes them
 * and keeps mounts whose source lies under /dev/. The parser takes plain text and does no I/O
 * itself. An unreadable table is no error; the root alone is returned then.
 */
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/posix/MountInfo.h"
#include "platform/posix/SystemError.h"

namespace platform {
namespace posix {
namespace {

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < line.size()) {
    std::size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// mountinfo writes space, tab, newline and backslash as three octal digits.
std::string Unescape(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool octal =
        text[i] == '\\' && i + 3 < text.size() &&
        std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    text.begin() + static_cast<std::ptrdiff_t>(i) + 4, [](char c) { return c >= '0' && c <= '7'; });
    if (octal) {
      // Each digit carries three bits: "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
      result += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      result += text[i];
    }
  }
  return result;
}

}  // namespace

std::vector<std::string> LocalBlockDeviceMountPoints(std::string_view mountInfo) {
  std::vector<std::string> points;
  std::size_t start = 0;
  while (start < mountInfo.size()) {
    std::size_t end = mountInfo.find('\n', start);
    if (end == std::string_view::npos) end = mountInfo.size();
    auto fields = SplitFields(mountInfo.substr(start, end - start));
    // Advanced before the checks below, since their continue would otherwise read the same line
    // forever.
    start = end + 1;
    // ID, parent ID, major:minor, root, mount point, options, optional fields..., "-", type, source, ...
    auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
    // The number of optional fields varies, so type and source are found from the "-". A line
    // without one leaves separator at the end, and the distance 0 < 3 skips it.
    if (fields.size() < 6 || separator - fields.begin() < 6 || fields.end() - separator < 3) continue;
    std::string source = Unescape(separator[2]);
    if (source.rfind("/dev/", 0) != 0) continue;
    std::string point = Unescape(fields[4]);
    if (point != "/") points.push_back(std::move(point));
  }
  std::sort(points.begin(), points.end());
  // unique drops only neighbouring duplicates, so the sort has to come first.
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

}  // namespace posix

std::vector<DriveRoot> DriveRootCandidates() {
  std::vector<DriveRoot> roots{{"/"}};
  auto file = InputFile::Open("/proc/self/mountinfo");
  if (!file) return roots;
  std::string text;
  std::array<char, 16384> buffer;
  for (;;) {
    auto count = file.value().Read(buffer);
    // A read error ends the loop as the end of the file does, and the text read so far is still
    // parsed.
    if (!count || count.value() == 0) break;
    text.append(buffer.data(), count.value());
  }
  for (auto& point : posix::LocalBlockDeviceMountPoints(text)) roots.push_back(DriveRoot{std::move(point)});
  return roots;
}

Result<DriveSpace> GetDriveSpace(const std::string& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return posix::SystemError("statvfs", path, errno);
  const auto unit = static_cast<std::int64_t>(info.f_frsize);
  // Total first, then used: 1000 blocks of 4096 bytes with 250 free give 4096000 and 3072000.
  return DriveSpace{static_cast<std::int64_t>(info.f_blocks) * unit,
                    static_cast<std::int64_t>(info.f_blocks - info.f_bfree) * unit};
}

}  // namespace platform
