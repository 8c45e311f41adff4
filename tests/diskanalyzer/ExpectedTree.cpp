/*
 * Measures a directory tree with std::filesystem and turns both that result and the analyzer's
 * tree into one comparable form. The expected tree is built recursively down to a depth limit,
 * below which a directory's whole content is summed into a single leaf. Links are measured
 * themselves and not followed. Further helpers print a tree and check its parent links.
 */
#include "ExpectedTree.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

namespace fs = std::filesystem;

namespace testsupport {

fs::path FromUtf8(const std::string& path) { return fs::path(std::u8string(path.begin(), path.end())); }

std::string ToUtf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

namespace {

std::int64_t ownSize(const fs::directory_entry& entry) {
  std::error_code error;
  const auto status = entry.symlink_status(error);
  if (error) return 0;
  // A link counts as the length of its target text in UTF-8 bytes, whatever it points to.
  if (fs::is_symlink(status)) return static_cast<std::int64_t>(ToUtf8(fs::read_symlink(entry.path(), error)).size());
  if (fs::is_regular_file(status)) return static_cast<std::int64_t>(entry.file_size(error));
  return 0;
}

// Uses the link's own status, so a link to a directory is not descended into and cannot lead the
// walk into a cycle.
bool isRealDirectory(const fs::directory_entry& entry) {
  std::error_code error;
  return fs::is_directory(entry.symlink_status(error)) && !error;
}

std::int64_t walkTotal(const fs::path& dir, const std::set<std::string>& unlistable) {
  if (unlistable.count(ToUtf8(dir))) return 0;
  std::int64_t total = 0;
  std::error_code error;
  // A directory that cannot be opened adds nothing; an error midway ends the loop and keeps the
  // sum so far.
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    total += isRealDirectory(*it) ? walkTotal(it->path(), unlistable) : ownSize(*it);
  }
  return total;
}

ExpectedNode expect(const std::string& path, int depth, int maxDepth, const std::set<std::string>& unlistable) {
  ExpectedNode node;
  node.path = path;
  // With maxDepth 1 the root (depth 0) is expanded, while its subdirectories become leaves holding
  // their full totals. An unlistable directory gets size 0 here.
  if (depth >= maxDepth || unlistable.count(path)) {
    node.size = walkTotal(FromUtf8(path), unlistable);
    return node;
  }
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  for (fs::directory_iterator it(FromUtf8(path), error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
  }
  // Directory iteration order is unspecified, so sorting by the UTF-8 bytes of the names makes the
  // children's order repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return ToUtf8(a.path().filename()) < ToUtf8(b.path().filename()); });
  for (const auto& entry : entries) {
    if (!isRealDirectory(entry)) {
      node.size += ownSize(entry);
      continue;
    }
    ExpectedNode child = expect(ToUtf8(entry.path()), depth + 1, maxDepth, unlistable);
    // Directories totalling zero bytes are left out of the tree; the root is returned even when
    // empty.
    if (child.size > 0) {
      node.size += child.size;
      node.children.push_back(std::move(child));
    }
  }
  return node;
}

}  // namespace

ExpectedNode ExpectTree(const std::string& root, int maxDepth, const std::set<std::string>& unlistable) {
  return expect(root, 0, maxDepth, unlistable);
}

std::string Describe(const ExpectedNode& node) {
  std::string text;
  // A lambda cannot name itself through auto, hence std::function captured by reference for the
  // recursion.
  std::function<void(const ExpectedNode&, int)> add = [&](const ExpectedNode& n, int level) {
    text += std::string(2 * static_cast<std::size_t>(level), ' ') + n.path + " " + std::to_string(n.size) + "\n";
    for (const auto& child : n.children) add(child, level + 1);
  };
  add(node, 0);
  return text;
}

ExpectedNode Snapshot(const diskanalyzer::DirInfo& node) {
  ExpectedNode copy;
  copy.path = node.Path;
  copy.size = node.Size;
  for (const auto& child : node.Children) copy.children.push_back(Snapshot(*child));
  return copy;
}

std::string BrokenParentLink(const diskanalyzer::DirInfo& root) {
  if (root.Parent != nullptr) return root.Path;
  // An explicit stack keeps the check from recursing once per tree level.
  std::vector<const diskanalyzer::DirInfo*> pending{&root};
  while (!pending.empty()) {
    const auto* node = pending.back();
    pending.pop_back();
    for (const auto& child : node->Children) {
      if (child->Parent != node) return child->Path;
      pending.push_back(child.get());
    }
  }
  return {};
}

}  // namespace testsupport
