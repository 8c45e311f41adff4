#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "diskanalyzer/DirInfo.h"

namespace gui {

// What a result needs before the GUI may see it, done on the task that
// measured or loaded it: every list of children sorted by decreasing size,
// equal sizes keeping their order (for a fresh analysis, name order), and
// every Parent link set. The tree is then handed over as immutable, so the
// GUI can render it while the analysis task saves it.
std::shared_ptr<const diskanalyzer::DirInfo> prepareForShowing(std::unique_ptr<diskanalyzer::DirInfo> root);

// Sets the Parent link of `node` to `container` and of every node below it to
// the node that holds it. A loaded tree has none. A null node is skipped.
void restoreParentPointers(diskanalyzer::DirInfo* node, diskanalyzer::DirInfo* container);

// An analysis's duration as text: "0s", "850ms", "1.5s", "2m3.4s", "1h2m3.004s".
std::string formatElapsed(std::chrono::milliseconds elapsed);

// A running analysis's figures, the same under every locale:
// "12,345 folders · 234,567 files · 18.4 GB · 0:07" (one decimal, so that the
// size does not flicker; minutes and seconds, hours once there are any).
std::string formatRunFigures(std::int64_t directories, std::int64_t files, std::int64_t bytes,
                             std::chrono::seconds elapsed);

}  // namespace gui
