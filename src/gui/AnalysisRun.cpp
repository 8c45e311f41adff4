/*
 * Prepares a finished tree for display and turns durations and running counts into text. The tree
 * functions share one traversal driven by an explicit stack, which orders the children and links
 * each node to its holder. The text functions work in whole numbers, splitting a total by division
 * and remainder.
 */
#include "gui/AnalysisRun.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "diskanalyzer/Analyzer.h"

namespace gui {

using diskanalyzer::DirInfo;

namespace {

// Visits `root` and every node below it, each before its children, without
// recursion: a tree is as deep as the analysis allowed.
template <typename Visit>
void forEachNode(DirInfo& root, Visit visit) {
  std::vector<DirInfo*> pending{&root};
  while (!pending.empty()) {
    DirInfo* node = pending.back();
    pending.pop_back();
    visit(*node);
    // Children are pushed only after the visit, so a visit may reorder them, as the sort does.
    for (auto& child : node->Children) pending.push_back(child.get());
  }
}

std::string withThousands(std::int64_t number) {
  std::string digits = std::to_string(number);
  const std::size_t first = digits.front() == '-' ? 1 : 0;
  // Works from the right, so an insertion does not shift the places still to come: 1234567 gets a
  // comma at index 4, then at index 1, giving 1,234,567. Counting from `first` keeps -123 from
  // turning into -,123.
  for (std::size_t i = digits.size(); i > first + 3; i -= 3) digits.insert(i - 3, 1, ',');
  return digits;
}

std::string counted(std::int64_t number, const char* singular, const char* plural) {
  return withThousands(number) + " " + (number == 1 ? singular : plural);
}

bool largerFirst(const std::unique_ptr<DirInfo>& a, const std::unique_ptr<DirInfo>& b) { return a->Size > b->Size; }

}  // namespace

std::shared_ptr<const DirInfo> prepareForShowing(std::unique_ptr<DirInfo> root) {
  if (root == nullptr) return nullptr;
  forEachNode(*root, [](DirInfo& node) { std::stable_sort(node.Children.begin(), node.Children.end(), largerFirst); });
  restoreParentPointers(root.get(), nullptr);
  return root;
}

void restoreParentPointers(DirInfo* node, DirInfo* container) {
  if (node == nullptr) return;
  node->Parent = container;
  forEachNode(*node, [](DirInfo& parent) {
    for (auto& child : parent.Children) child->Parent = &parent;
  });
}

std::string formatElapsed(std::chrono::milliseconds elapsed) {
  const long long total = elapsed.count();
  if (total == 0) return "0s";
  if (total < 1000) return std::to_string(total) + "ms";

  const long long hours = total / 3'600'000;
  const long long minutes = total / 60'000 % 60;
  std::string text;
  if (hours > 0) text += std::to_string(hours) + "h";
  // Minutes are written after hours even when zero: 3,600,000 ms gives "1h0m0s".
  if (hours > 0 || minutes > 0) text += std::to_string(minutes) + "m";
  const long long secondsPart = (hours > 0 || minutes > 0) ? total % 60'000 : total;

  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03lld", secondsPart % 1000);
  std::string decimals(fraction);
  while (decimals.back() == '0') decimals.pop_back();
  // The point ends the trimming above, so whole seconds leave just "." here. For 123,400 ms the
  // part left is 3,400, ".400" is trimmed to ".4", and the result is "2m3.4s".
  if (decimals == ".") decimals.clear();
  return text + std::to_string(secondsPart / 1000) + decimals + "s";
}

std::string formatRunFigures(std::int64_t directories, std::int64_t files, std::int64_t bytes,
                             std::chrono::seconds elapsed) {
  const long long total = elapsed.count();
  char clock[32];
  if (total >= 3600) {
    std::snprintf(clock, sizeof clock, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  } else {
    // Minutes need no wrapping below 3600 seconds: 67 gives "1:07".
    std::snprintf(clock, sizeof clock, "%lld:%02lld", total / 60, total % 60);
  }
  const std::string separator = " \u00b7 ";
  return counted(directories, "folder", "folders") + separator + counted(files, "file", "files") + separator +
         diskanalyzer::FormatSize(bytes, 1) + separator + clock;
}

}  // namespace gui
