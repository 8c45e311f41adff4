#include <windows.h>

#include <limits>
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
namespace {

// The root as the caller named it, checked to be a directory (a link there followed).
MaybeError CheckRoot(const std::string& path) {
  auto status = GetFileStatus(path);
  if (!status) return status.error();
  if (!status.value().isDirectory) return windows::SystemError("open", path, ERROR_DIRECTORY);
  return std::nullopt;
}

// The full path of the subdirectory `name` of `parent`, when it is a real directory.
Result<std::string> SubdirectoryPath(const std::string& parent, std::string_view name) {
  std::string path = JoinWindowsPath(parent, name);
  auto directory = windows::SystemPath("open", path);
  if (!directory) return directory.error();
  auto listed = windows::SearchEntry("open", path, directory.value());
  if (!listed) return listed.error();
  if (listed.value().type != EntryType::Directory) return windows::SystemError("open", path, ERROR_DIRECTORY);
  return path;
}

MaybeError ListPath(const std::string& path, DirectoryListing& listing) {
  listing.Clear();
  auto directory = windows::SystemPath("open", path);
  if (!directory) return directory.error();
  auto error = windows::SearchDirectory(
      path, directory.value(),
      [&listing](std::wstring_view name, EntryType type, std::int64_t size, std::int64_t modified) {
        if (type == EntryType::Directory) {
          listing.Add(windows::ToUtf8(name), type, true, 0);
        } else {
          listing.Add(windows::ToUtf8(name), type, true, size, modified);
        }
      });
  if (error) listing.Clear();
  return error;
}

}  // namespace

// Windows sets a process no limit on handles that a walk could reach.
std::size_t WalkHandleBudget() { return std::numeric_limits<std::size_t>::max(); }

// The search lists every entry with its size, so nothing is left to complete.
struct DirectoryHandle::State {
  std::string path;
};

DirectoryHandle::DirectoryHandle(std::unique_ptr<State> state) : state_(std::move(state)) {}
DirectoryHandle::DirectoryHandle(DirectoryHandle&&) noexcept = default;
DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&&) noexcept = default;
DirectoryHandle::~DirectoryHandle() = default;

Result<DirectoryHandle> DirectoryHandle::OpenRoot(const std::string& path) {
  if (auto error = CheckRoot(path)) return *std::move(error);
  return DirectoryHandle(std::make_unique<State>(State{path}));
}

Result<DirectoryHandle> DirectoryHandle::OpenChild(std::string_view name) const {
  auto path = SubdirectoryPath(state_->path, name);
  if (!path) return path.error();
  return DirectoryHandle(std::make_unique<State>(State{std::move(path).value()}));
}

const std::string& DirectoryHandle::Path() const { return state_->path; }

MaybeError DirectoryHandle::ReadEntries(DirectoryListing& listing) const { return ListPath(state_->path, listing); }

void DirectoryHandle::CompleteEntries(DirectoryListing&, std::size_t, std::size_t) const {}

struct DirectoryWalker::State {
  std::string rootPath;
  bool rootChecked = false;         // opened already as a handle
  std::vector<std::string> levels;  // full paths, the root's first
};

// Levels hold no system handles here, so `maxOpen` has nothing to bound.
DirectoryWalker::DirectoryWalker(std::string rootPath, std::size_t) : state_(std::make_unique<State>()) {
  state_->rootPath = std::move(rootPath);
}

// Handles hold no system resources here, so `maxOpen` has nothing to bound.
DirectoryWalker::DirectoryWalker(const DirectoryHandle& root, std::size_t) : state_(std::make_unique<State>()) {
  state_->rootPath = root.Path();
  state_->rootChecked = true;
}

DirectoryWalker::~DirectoryWalker() = default;

MaybeError DirectoryWalker::EnterRoot() {
  State& s = *state_;
  s.levels.clear();
  if (!s.rootChecked) {
    if (auto error = CheckRoot(s.rootPath)) return error;
  }
  s.levels.push_back(s.rootPath);
  return std::nullopt;
}

MaybeError DirectoryWalker::Enter(std::string_view name) {
  auto path = SubdirectoryPath(state_->levels.back(), name);
  if (!path) return path.error();
  state_->levels.push_back(std::move(path).value());
  return std::nullopt;
}

void DirectoryWalker::Leave() {
  if (state_->levels.size() > 1) state_->levels.pop_back();
}

std::size_t DirectoryWalker::Depth() const { return state_->levels.size(); }

std::string DirectoryWalker::ChildPath(std::string_view name) const {
  return JoinWindowsPath(state_->levels.back(), name);
}

MaybeError DirectoryWalker::List(DirectoryListing& listing) { return ListPath(state_->levels.back(), listing); }

}  // namespace platform
