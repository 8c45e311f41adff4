#include "TreemapBench.h"

#include <time.h>

#include <QApplication>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "gui/diskanalyzer/TreemapWidget.h"

namespace bench {

namespace {

// The GUI thread's own processor time: on a busy machine the wall clock
// mostly measures the other processes.
double threadMilliseconds() {
  timespec spent;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
  return static_cast<double>(spent.tv_sec) * 1e3 + static_cast<double>(spent.tv_nsec) / 1e6;
}

// As many of the largest files as an analysis keeps, each most of its
// directory's own files, in the directories with the most of them: the most
// file tiles such a tree can get.
diskanalyzer::TreemapFiles largestFiles(const diskanalyzer::DirInfo& root) {
  std::vector<diskanalyzer::LargeFile> files;
  std::vector<const diskanalyzer::DirInfo*> pending{&root};
  while (!pending.empty()) {
    const diskanalyzer::DirInfo& dir = *pending.back();
    pending.pop_back();
    std::int64_t own = dir.Size;
    for (const auto& child : dir.Children) {
      own -= child->Size;
      pending.push_back(child.get());
    }
    if (own > 0)
      files.push_back({dir.Path + (dir.Path.ends_with('\\') ? "" : "\\") + "large.bin", own * 3 / 4, 0, std::nullopt});
  }
  const std::size_t kept = std::min(files.size(), diskanalyzer::LargestFiles::kDefaultCapacity);
  std::partial_sort(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(kept), files.end(),
                    [](const auto& a, const auto& b) { return a.Size > b.Size; });
  files.resize(kept);
  return diskanalyzer::TreemapFiles(files);
}

}  // namespace

std::vector<std::string> runTreemapBench(const diskanalyzer::DirInfo& root, std::size_t rows) {
  gui::TreemapWidget treemap;
  treemap.resize(1920, 1080);
  treemap.show();
  QApplication::processEvents();  // the window exists and has its size before the clock starts

  treemap.setFiles(largestFiles(root));
  const double start = threadMilliseconds();
  treemap.setDirectory(&root);
  const std::size_t tiles = treemap.layout().tiles.size();
  const double laidOut = threadMilliseconds();
  treemap.repaint();
  const double painted = threadMilliseconds();
  treemap.repaint();
  const double repainted = threadMilliseconds();

  std::size_t fileTiles = 0;
  for (const auto& tile : treemap.layout().tiles) fileTiles += tile.file != nullptr ? 1 : 0;
  char first[160];
  std::snprintf(first, sizeof first, "treemap rows=%zu layout_ms=%.1f paint_ms=%.1f tiles=%zu file_tiles=%zu", rows,
                laidOut - start, painted - laidOut, tiles, fileTiles);
  char again[128];
  std::snprintf(again, sizeof again, "treemap rows=%zu layout_ms=0 paint_ms=%.1f repaint=1", rows, repainted - painted);
  treemap.setDirectory(nullptr);
  return {first, again};
}

}  // namespace bench
