#include "TreemapBench.h"

#include <time.h>

#include <QApplication>
#include <cstdio>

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

}  // namespace

std::vector<std::string> runTreemapBench(const diskanalyzer::DirInfo& root, std::size_t rows) {
  gui::TreemapWidget treemap;
  treemap.resize(1920, 1080);
  treemap.show();
  QApplication::processEvents();  // the window exists and has its size before the clock starts

  const double start = threadMilliseconds();
  treemap.setDirectory(&root);
  const std::size_t tiles = treemap.layout().tiles.size();
  const double laidOut = threadMilliseconds();
  treemap.repaint();
  const double painted = threadMilliseconds();
  treemap.repaint();
  const double repainted = threadMilliseconds();

  char first[128];
  std::snprintf(first, sizeof first, "treemap rows=%zu layout_ms=%.1f paint_ms=%.1f tiles=%zu", rows, laidOut - start,
                painted - laidOut, tiles);
  char again[128];
  std::snprintf(again, sizeof again, "treemap rows=%zu layout_ms=0 paint_ms=%.1f repaint=1", rows, repainted - painted);
  treemap.setDirectory(nullptr);
  return {first, again};
}

}  // namespace bench
