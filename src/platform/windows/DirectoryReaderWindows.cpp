#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/DirectoryReader.h"
#include "platform/WindowsPath.h"
#include "platform/windows/DirectorySearch.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/SystemPath.h"
#include "platform/windows/Unicode.h"

// Windows keeps no handle per level: each directory is named by its full path
// in verbatim form, which lifts the length limit to the system's own
// (32,767 characters). A level is entered only when it is a real directory, so
// a link or junction below the root is never followed.

namespace platform {

struct DirectoryWalker::State {
  std::string rootPath;
  std::vector<std::string> levels;  // full paths, the root's first
};

DirectoryWalker::DirectoryWalker(std::string rootPath) : state_(std::make_unique<State>()) {
  state_->rootPath = std::move(rootPath);
}

DirectoryWalker::~DirectoryWalker() = default;

MaybeError DirectoryWalker::EnterRoot() {
  State& s = *state_;
  s.levels.clear();
  auto status = GetFileStatus(s.rootPath);
  if (!status) return status.error();
  if (!status.value().isDirectory) return windows::SystemError("open", s.rootPath, ERROR_DIRECTORY);
  s.levels.push_back(s.rootPath);
  return std::nullopt;
}

MaybeError DirectoryWalker::Enter(std::string_view name) {
  State& s = *state_;
  std::string path = JoinWindowsPath(s.levels.back(), name);
  auto directory = windows::SystemPath("open", path);
  if (!directory) return directory.error();
  auto listed = windows::SearchEntry("open", path, directory.value());
  if (!listed) return listed.error();
  if (listed.value().type != EntryType::Directory) return windows::SystemError("open", path, ERROR_DIRECTORY);
  s.levels.push_back(std::move(path));
  return std::nullopt;
}

void DirectoryWalker::Leave() {
  if (state_->levels.size() > 1) state_->levels.pop_back();
}

std::size_t DirectoryWalker::Depth() const { return state_->levels.size(); }

MaybeError DirectoryWalker::List(DirectoryListing& listing) {
  listing.Clear();
  const std::string& path = state_->levels.back();
  auto directory = windows::SystemPath("open", path);
  if (!directory) return directory.error();
  auto error = windows::SearchDirectory(path, directory.value(),
                                        [&listing](std::wstring_view name, EntryType type, std::int64_t size,
                                                   std::int64_t modified) {
                                          if (type == EntryType::Directory) {
                                            listing.Add(windows::ToUtf8(name), type, true, 0);
                                          } else {
                                            listing.Add(windows::ToUtf8(name), type, true, size, modified);
                                          }
                                        });
  if (error) listing.Clear();
  return error;
}

}  // namespace platform
