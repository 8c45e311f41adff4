#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/DirectoryReader.h"
#include "platform/posix/DirectoryDescent.h"
#include "platform/posix/FileDescriptor.h"
#include "platform/posix/SystemError.h"

namespace platform {

using posix::SystemError;

namespace {

Error OpenFailure(const std::string& path, int error) {
  if (error == EXDEV) {
    return Error("open " + path + ": on another file system, not entered", ErrorKind::OtherFileSystem);
  }
  return SystemError("open", path, error);
}

// Above this limit the walk can have all it asks for; below it the open
// descriptors are counted one by one.
constexpr rlim_t kCountedLimit = 1 << 16;
constexpr std::size_t kReserveAtMost = 64;

}  // namespace

std::size_t WalkHandleBudget() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kCountedLimit) {
    return kCountedLimit;
  }
  const int highest = static_cast<int>(limit.rlim_cur);
  std::size_t free = 0;
  for (int fd = 0; fd < highest; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) ++free;
  }
  // The rest of the process keeps a share: a quarter, at most kReserveAtMost.
  return free - std::min(kReserveAtMost, free / 4);
}

// The descriptor of the root stays with every handle's identity of it, so
// that each opening below can be checked against the root's file system.
struct DirectoryHandle::State {
  posix::FileDescriptor fd;
  std::string path;
  posix::DirectoryIdentity root;
  posix::DirectoryIdentity own;
};

DirectoryHandle::DirectoryHandle(std::unique_ptr<State> state) : state_(std::move(state)) {}
DirectoryHandle::DirectoryHandle(DirectoryHandle&&) noexcept = default;
DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&&) noexcept = default;
DirectoryHandle::~DirectoryHandle() = default;

Result<DirectoryHandle> DirectoryHandle::OpenRoot(const std::string& path) {
  auto state = std::make_unique<State>();
  state->path = path;
  state->fd = posix::FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (state->fd.get() < 0) return SystemError("open", path, errno);
  if (int error = posix::ExamineDirectory(state->fd.get(), state->root)) return SystemError("open", path, error);
  state->own = state->root;
  return DirectoryHandle(std::move(state));
}

Result<DirectoryHandle> DirectoryHandle::OpenChild(std::string_view name) const {
  auto state = std::make_unique<State>();
  state->path = posix::JoinForMessage(state_->path, name);
  state->root = state_->root;
  const int fd = posix::OpenSubdirectory(state_->fd.get(), std::string(name).c_str(), state_->root, state->own);
  if (fd < 0) return OpenFailure(state->path, -fd);
  state->fd = posix::FileDescriptor(fd);
  return DirectoryHandle(std::move(state));
}

const std::string& DirectoryHandle::Path() const { return state_->path; }

MaybeError DirectoryHandle::ReadEntries(DirectoryListing& listing) const {
  // On the stack: a few hundred entries per call, and nothing kept between walks.
  alignas(8) char buffer[64 * 1024];
  const int error = posix::ReadDirectoryEntries(state_->fd.get(), buffer, listing, posix::ListingDetail::Sizes);
  if (error != 0) return SystemError("getdents", state_->path, error);
  listing.SetOwnAllocated(state_->own.allocated);
  listing.SetOwnIdentity(posix::IdentityOf(state_->own));
  return std::nullopt;
}

void DirectoryHandle::CompleteEntries(DirectoryListing& listing, std::size_t begin, std::size_t end) const {
  posix::CompleteDirectoryEntries(state_->fd.get(), listing, begin, end, posix::ListingDetail::Sizes);
}

// A measurement goes on past a directory moved away under it: a level whose
// child has gone elsewhere is found again from the root.
struct DirectoryWalker::State {
  State(std::string rootPath, std::size_t maxOpen, int rootFd)
      : descent(std::move(rootPath), posix::ReopenPolicy::ThroughChildOrRoot, maxOpen), rootFd(rootFd) {}
  posix::DirectoryDescent descent;
  int rootFd;  // the handle the root is opened from; -1 to open it by path
};

DirectoryWalker::DirectoryWalker(std::string rootPath, std::size_t maxOpen)
    : state_(std::make_unique<State>(std::move(rootPath), maxOpen, -1)) {}

DirectoryWalker::DirectoryWalker(const DirectoryHandle& root, std::size_t maxOpen)
    : state_(std::make_unique<State>(root.Path(), maxOpen, root.state_->fd.get())) {}

DirectoryWalker::~DirectoryWalker() = default;

MaybeError DirectoryWalker::EnterRoot() {
  posix::DirectoryDescent& descent = state_->descent;
  const int error = state_->rootFd < 0 ? descent.EnterRoot() : descent.EnterRootAt(state_->rootFd);
  if (error != 0) return SystemError("open", descent.Path(), error);
  return std::nullopt;
}

MaybeError DirectoryWalker::Enter(std::string_view name) {
  posix::DirectoryDescent& descent = state_->descent;
  const int error = descent.Enter(name);
  if (error == 0) return std::nullopt;
  return OpenFailure(descent.ChildPath(name), error);
}

void DirectoryWalker::Leave() { state_->descent.Leave(); }

std::size_t DirectoryWalker::Depth() const { return state_->descent.Depth(); }

std::string DirectoryWalker::ChildPath(std::string_view name) const { return state_->descent.ChildPath(name); }

MaybeError DirectoryWalker::List(DirectoryListing& listing) {
  posix::DirectoryDescent& descent = state_->descent;
  const int error = descent.List(listing, posix::ListingDetail::Sizes);
  if (error != 0) return SystemError("getdents", descent.Path(), error);
  return std::nullopt;
}

}  // namespace platform
