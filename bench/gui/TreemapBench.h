#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "diskanalyzer/DirInfo.h"

namespace bench {

// Lays out and paints the treemap of `root`, a tree of `rows` directories,
// with a largest-files list of 1,000 at 1920 x 1080, then paints it again
// without a change; returns the GUI thread's processor time of each as two lines:
//   treemap rows=N layout_ms=T paint_ms=P tiles=K file_tiles=F  (first layout and paint)
//   treemap rows=N layout_ms=0 paint_ms=P repaint=1     (a repaint, nothing changed)
std::vector<std::string> runTreemapBench(const diskanalyzer::DirInfo& root, std::size_t rows);

}  // namespace bench
