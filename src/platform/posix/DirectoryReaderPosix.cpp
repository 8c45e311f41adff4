#include <cerrno>
#include <string>
#include <utility>

#include "platform/DirectoryReader.h"
#include "platform/posix/DirectoryDescent.h"
#include "platform/posix/SystemError.h"

namespace platform {

using posix::SystemError;

// A measurement goes on past a directory moved away under it: a level whose
// child has gone elsewhere is found again from the root.
struct DirectoryWalker::State {
  explicit State(std::string rootPath) : descent(std::move(rootPath), posix::ReopenPolicy::ThroughChildOrRoot) {}
  posix::DirectoryDescent descent;
};

DirectoryWalker::DirectoryWalker(std::string rootPath) : state_(std::make_unique<State>(std::move(rootPath))) {}

DirectoryWalker::~DirectoryWalker() = default;

MaybeError DirectoryWalker::EnterRoot() {
  posix::DirectoryDescent& descent = state_->descent;
  if (int error = descent.EnterRoot()) return SystemError("open", descent.Path(), error);
  return std::nullopt;
}

MaybeError DirectoryWalker::Enter(std::string_view name) {
  posix::DirectoryDescent& descent = state_->descent;
  const int error = descent.Enter(name);
  if (error == 0) return std::nullopt;
  if (error == EXDEV) {
    return Error("open " + descent.ChildPath(name) + ": on another file system, not entered",
                 ErrorKind::OtherFileSystem);
  }
  return SystemError("open", descent.ChildPath(name), error);
}

void DirectoryWalker::Leave() { state_->descent.Leave(); }

std::size_t DirectoryWalker::Depth() const { return state_->descent.Depth(); }

MaybeError DirectoryWalker::List(DirectoryListing& listing) {
  posix::DirectoryDescent& descent = state_->descent;
  const int error = descent.List(listing, posix::ListingDetail::Sizes);
  if (error != 0) return SystemError("getdents", descent.Path(), error);
  return std::nullopt;
}

}  // namespace platform
