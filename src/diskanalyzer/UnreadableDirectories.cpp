#include "diskanalyzer/UnreadableDirectories.h"

#include <algorithm>
#include <utility>

#include "platform/Path.h"

namespace diskanalyzer {
namespace {

bool pathBefore(const UnreadableDirectories::Directory& a, const UnreadableDirectories::Directory& b) {
  return a.Path < b.Path;
}

}  // namespace

void UnreadableDirectories::Add(std::string path, std::string reason) {
  std::lock_guard lock(mutex_);
  ++count_;
  if (kept_.size() == kKept) {
    if (!(path < kept_.front().Path)) return;
    std::pop_heap(kept_.begin(), kept_.end(), pathBefore);
    kept_.back() = Directory{std::move(path), std::move(reason)};
  } else {
    kept_.push_back(Directory{std::move(path), std::move(reason)});
  }
  std::push_heap(kept_.begin(), kept_.end(), pathBefore);
}

std::int64_t UnreadableDirectories::Count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

std::vector<UnreadableDirectories::Directory> UnreadableDirectories::Sorted() const { return Summarize().Directories; }

UnreadableDirectories::Summary UnreadableDirectories::Summarize() const {
  std::lock_guard lock(mutex_);
  Summary summary{count_, kept_};
  std::sort(summary.Directories.begin(), summary.Directories.end(), pathBefore);
  return summary;
}

std::map<const DirInfo*, std::vector<UnreadableDirectories::Directory>> UnreadableByNode(
    const DirInfo& root, const std::vector<UnreadableDirectories::Directory>& unreadable) {
  std::map<const DirInfo*, std::vector<UnreadableDirectories::Directory>> byNode;
  for (const auto& directory : unreadable) {
    const DirInfo* node = &root;
    for (bool deeper = true; deeper;) {
      deeper = false;
      for (const auto& child : node->Children) {
        if (directory.Path.rfind(platform::ChildPrefix(child->Path), 0) == 0) {
          node = child.get();
          deeper = true;
          break;
        }
      }
    }
    byNode[node].push_back(directory);
  }
  return byNode;
}

std::string DescribeUnreadable(const std::vector<UnreadableDirectories::Directory>& directories) {
  constexpr std::size_t kLines = 10;
  std::string text = directories.size() == 1 ? "Could not be read:" : "Could not be read here:";
  for (std::size_t i = 0; i < directories.size() && i < kLines; ++i) text += "\n" + directories[i].Reason;
  if (directories.size() > kLines) text += "\nand " + std::to_string(directories.size() - kLines) + " more";
  return text;
}

}  // namespace diskanalyzer
