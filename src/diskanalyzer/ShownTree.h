#pragma once

#include <memory>

#include "diskanalyzer/DirInfo.h"

namespace diskanalyzer {

// What a result needs before the GUI may see it, done on the task that
// measured or loaded it: every list of children sorted by decreasing size,
// equal sizes keeping their order (for a fresh analysis, name order), and
// every Parent link set. The tree is then handed over as immutable, so the
// GUI can render it while the analysis task saves it.
std::shared_ptr<const DirInfo> PrepareForShowing(std::unique_ptr<DirInfo> root);

// Sets the Parent link of `node` to `container` and of every node below it to
// the node that holds it. A loaded tree has none. A null node is skipped.
void RestoreParentPointers(DirInfo* node, DirInfo* container);

}  // namespace diskanalyzer
