/*
 * Removes one entry and derives the tree and statistics to show next from the old ones, which stay
 * untouched. A directory is measured before and after its removal, and the two measures give the
 * change in the statistics. A file needs no measuring: its size is taken off a copy of the node
 * that holds it. Either way the new node is then put into the tree in place of the old one.
 */
#include "gui/diskanalyzer/InPlaceRemoval.h"

#include <atomic>
#include <optional>
#include <utility>

#include "diskanalyzer/AnalysisControl.h"
#include "diskanalyzer/TreeUpdate.h"
#include "platform/Path.h"

namespace gui {

using diskanalyzer::DirInfo;
using diskanalyzer::FileStatistics;

namespace {

// One measure of a directory: the tree below it (null when nothing is
// there), its entries, and its files' statistics.
struct Measure {
  std::unique_ptr<DirInfo> tree;
  std::int64_t entries = 0;
  FileStatistics statistics;
  platform::MaybeError error;
};

Measure measure(const InPlaceRemoval& removal, int depth) {
  Measure result;
  std::atomic<bool> never{false};
  diskanalyzer::AnalysisCounters counters;
  diskanalyzer::AnalysisControl control{&never, &counters};
  auto tree = removal.analyze(removal.path, depth, {}, control, &result.statistics);
  if (tree) {
    // The counters belong to this call alone, so the sum covers just the entries below the path.
    result.tree = std::move(tree).value();
    result.entries = counters.directories.load() + counters.files.load();
  } else if (!tree.error().IsNotFound()) {
    // A path that is not found is no error: the tree stays null and the entries 0, which is what a
    // complete removal leaves behind.
    result.error = tree.error();
  }
  return result;
}

// Counts the steps up to the root: 0 for the root itself and also for null.
int depthBelow(const DirInfo* node) {
  int depth = 0;
  for (; node != nullptr && node->Parent != nullptr; node = node->Parent) ++depth;
  return depth;
}

// A file gone from the statistics: no longer listed, and out of its type's totals.
FileStatistics withoutFile(const FileStatistics& shown, const std::string& path, std::int64_t size) {
  FileStatistics file;
  const std::string extension(diskanalyzer::FileTypeTotals::ExtensionOf(platform::LastPathElement(path)));
  std::string lowered = extension;
  // Lowers ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 sequences,
  // pass unchanged.
  for (char& c : lowered) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  file.Types.Add({lowered, size, 1});
  return diskanalyzer::StatisticsAfterRemoval(shown, path, file, FileStatistics());
}

}  // namespace

InPlaceRemovalResult RunInPlaceRemoval(const InPlaceRemoval& removal) {
  InPlaceRemovalResult result;
  // A directory's own node; for a file, the deepest directory of the tree holding it.
  const DirInfo* node = removal.isFile ? diskanalyzer::DeepestHolding(*removal.root, removal.path)
                                       : diskanalyzer::FindNode(*removal.root, removal.path);
  // Measures the directory no deeper than the first analysis reached: with maxDepth 5 and a node
  // two levels below the root, 3 levels remain.
  const int depth = removal.maxDepth - depthBelow(node);

  std::optional<Measure> before;
  if (!removal.isFile && removal.remove) {
    before = measure(removal, depth);
    result.counted = !before->error;
    result.entriesBefore = before->entries;
  }
  // Must come after the first measure and before the second. It also runs when the path has no
  // node in the tree; the result then carries the outcome but no root.
  if (removal.remove) result.outcome = removal.remove();

  if (node == nullptr) {
    result.measureError = platform::Error(removal.path + " is not in the shown tree");
    return result;
  }
  std::unique_ptr<DirInfo> replacement;
  std::shared_ptr<const FileStatistics> statistics = removal.statistics;
  if (removal.isFile) {
    // A file that could not be removed changes nothing, so root stays null and the reason is in
    // the outcome. A directory is measured again even after a failure, since part of it may be
    // gone.
    if (result.outcome.failure) return result;
    // Without a remove function the file has gone already, and its known size counts as freed.
    const std::int64_t freed = removal.remove ? result.outcome.freedBytes : removal.fileSize;
    result.outcome.freedBytes = freed;
    replacement = diskanalyzer::CopySubtree(*node);
    replacement->Size -= freed;
    if (statistics) statistics = std::make_shared<const FileStatistics>(withoutFile(*statistics, removal.path, freed));
  } else {
    Measure after = measure(removal, depth);
    if (after.error) {
      result.measureError = after.error;
      return result;
    }
    result.entriesLeft = after.entries;
    if (statistics && before) {
      statistics = std::make_shared<const FileStatistics>(
          diskanalyzer::StatisticsAfterRemoval(*statistics, removal.path, before->statistics, after.statistics));
    }
    // Without a count before, the statistics below the path cannot be told apart: they stay.
    replacement = std::move(after.tree);
  }
  // For a directory that is gone completely the replacement is null.
  result.root = diskanalyzer::WithSubtreeReplaced(*removal.root, *node, std::move(replacement));
  result.statistics = std::move(statistics);
  return result;
}

}  // namespace gui
