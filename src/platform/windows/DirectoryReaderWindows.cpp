#include <windows.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/DirectoryReader.h"
#include "platform/WindowsPath.h"
#include "platform/windows/FileTime.h"
#include "platform/windows/HandleIdentity.h"
#include "platform/windows/NtDirectory.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/SystemPath.h"
#include "platform/windows/Unicode.h"

// Every directory below the root is opened relative to its parent's handle and
// checked through its own, so a directory swapped for a link or junction after
// it was listed is refused, not followed, and no path is looked up again.
// Windows sets a process no handle limit that a walk could reach (a path of
// 32,767 characters has at most 16,384 levels), so each level keeps its handle
// while the walk is below it.

namespace platform {

using windows::ScopedHandle;
using windows::SystemError;

namespace {

// The root as the caller named it, following a link there, checked to be a directory.
Result<ScopedHandle> OpenRootDirectory(const std::string& path) {
  auto systemPath = windows::SystemPath("open", path);
  if (!systemPath) return systemPath.error();
  ScopedHandle root(::CreateFileW(systemPath.value().c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!root.valid()) return SystemError("open", path, ::GetLastError());
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!::GetFileInformationByHandleEx(root.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
    return SystemError("open", path, ::GetLastError());
  }
  if (!(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return SystemError("open", path, ERROR_DIRECTORY);
  return root;
}

Result<ScopedHandle> OpenChildDirectory(HANDLE parent, const std::string& parentPath, std::string_view name) {
  const std::string path = JoinWindowsPath(parentPath, name);
  auto wideName = windows::ToWide(name);
  if (!wideName) return Error("open " + path + ": the name is not valid text");
  ScopedHandle child;
  if (DWORD error = windows::OpenSubdirectory(windows::SystemNtDirectoryCalls(), parent, *wideName, child)) {
    return SystemError("open", path, error);
  }
  return child;
}

// Sizes, times and identities are kept for files and links alone, as
// elsewhere; the directory's own identity is read through its handle.
MaybeError ListHandle(HANDLE directory, const std::string& path, const windows::ListingPlan& plan,
                      std::uint64_t* buffer, DirectoryListing& listing) {
  listing.Clear();
  const DWORD error = windows::ListOpenedDirectory(
      windows::SystemNtDirectoryCalls(), directory, plan, buffer, [&listing](const windows::NtDirectoryEntry& entry) {
        if (entry.type == EntryType::Directory) {
          listing.Add(windows::ToUtf8(entry.name), entry.type, true, 0);
        } else {
          FILETIME written{static_cast<DWORD>(entry.lastWriteTime), static_cast<DWORD>(entry.lastWriteTime >> 32)};
          listing.Add(windows::ToUtf8(entry.name), entry.type, true, entry.size, windows::UnixSeconds(written));
          listing.Entries().back().allocated = entry.allocatedBytes;
          listing.Entries().back().identity = entry.identity;
        }
      });
  if (error == 0) {
    if (EntryIdentity own; windows::QueryIdentity(directory, own) == 0) listing.SetOwnIdentity(own);
    return std::nullopt;
  }
  listing.Clear();
  return SystemError("readdir", path, error);
}

}  // namespace

std::size_t WalkHandleBudget() { return std::numeric_limits<std::size_t>::max(); }

// The listing gives every entry with its sizes, so nothing is left to complete.
struct DirectoryHandle::State {
  ScopedHandle handle;
  std::string path;
  windows::ListingPlan plan;  // the root's, for the whole walk
};

DirectoryHandle::DirectoryHandle(std::unique_ptr<State> state) : state_(std::move(state)) {}
DirectoryHandle::DirectoryHandle(DirectoryHandle&&) noexcept = default;
DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&&) noexcept = default;
DirectoryHandle::~DirectoryHandle() = default;

Result<DirectoryHandle> DirectoryHandle::OpenRoot(const std::string& path) {
  auto root = OpenRootDirectory(path);
  if (!root) return root.error();
  const windows::ListingPlan plan = windows::PlanListing(windows::SystemNtDirectoryCalls(), root.value().get());
  return DirectoryHandle(std::make_unique<State>(State{std::move(root).value(), path, plan}));
}

Result<DirectoryHandle> DirectoryHandle::OpenChild(std::string_view name) const {
  auto child = OpenChildDirectory(state_->handle.get(), state_->path, name);
  if (!child) return child.error();
  return DirectoryHandle(
      std::make_unique<State>(State{std::move(child).value(), JoinWindowsPath(state_->path, name), state_->plan}));
}

const std::string& DirectoryHandle::Path() const { return state_->path; }

MaybeError DirectoryHandle::ReadEntries(DirectoryListing& listing) const {
  return ListHandle(state_->handle.get(), state_->path, state_->plan, windows::ListingBuffer(state_->plan).get(),
                    listing);
}

void DirectoryHandle::CompleteEntries(DirectoryListing&, std::size_t, std::size_t) const {}

struct DirectoryWalker::State {
  struct Level {
    ScopedHandle owned;  // none for a root handed in
    HANDLE handle;
    std::string path;
  };
  std::string rootPath;
  const DirectoryHandle* root = nullptr;  // handed in, else opened by path
  windows::ListingPlan plan;
  std::unique_ptr<std::uint64_t[]> buffer;  // for every listing of the walk
  std::vector<Level> levels;                // the root's first
};

// Windows has handles to spare for every level, so `maxOpen` has nothing to bound.
DirectoryWalker::DirectoryWalker(std::string rootPath, std::size_t) : state_(std::make_unique<State>()) {
  state_->rootPath = std::move(rootPath);
}

DirectoryWalker::DirectoryWalker(const DirectoryHandle& root, std::size_t) : state_(std::make_unique<State>()) {
  state_->rootPath = root.Path();
  state_->root = &root;
}

DirectoryWalker::~DirectoryWalker() = default;

MaybeError DirectoryWalker::EnterRoot() {
  State& s = *state_;
  s.levels.clear();
  if (s.root != nullptr) {
    s.plan = s.root->state_->plan;
    s.buffer = windows::ListingBuffer(s.plan);
    s.levels.push_back(State::Level{ScopedHandle(), s.root->state_->handle.get(), s.rootPath});
    return std::nullopt;
  }
  auto root = OpenRootDirectory(s.rootPath);
  if (!root) return root.error();
  s.plan = windows::PlanListing(windows::SystemNtDirectoryCalls(), root.value().get());
  s.buffer = windows::ListingBuffer(s.plan);
  const HANDLE handle = root.value().get();
  s.levels.push_back(State::Level{std::move(root).value(), handle, s.rootPath});
  return std::nullopt;
}

MaybeError DirectoryWalker::Enter(std::string_view name) {
  const State::Level& parent = state_->levels.back();
  auto child = OpenChildDirectory(parent.handle, parent.path, name);
  if (!child) return child.error();
  const HANDLE handle = child.value().get();
  state_->levels.push_back(State::Level{std::move(child).value(), handle, JoinWindowsPath(parent.path, name)});
  return std::nullopt;
}

void DirectoryWalker::Leave() {
  if (state_->levels.size() > 1) state_->levels.pop_back();
}

std::size_t DirectoryWalker::Depth() const { return state_->levels.size(); }

std::string DirectoryWalker::ChildPath(std::string_view name) const {
  return JoinWindowsPath(state_->levels.back().path, name);
}

MaybeError DirectoryWalker::List(DirectoryListing& listing) {
  const State::Level& level = state_->levels.back();
  return ListHandle(level.handle, level.path, state_->plan, state_->buffer.get(), listing);
}

}  // namespace platform
