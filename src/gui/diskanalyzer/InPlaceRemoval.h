#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "diskanalyzer/DirInfo.h"
#include "diskanalyzer/FileStatistics.h"
#include "gui/diskanalyzer/DiskAnalyzerServices.h"
#include "platform/Error.h"
#include "platform/RemovalTarget.h"

namespace gui {

// A removal from the shown tree, and the update of that tree in place of an
// analysis of the whole drive: only the removed entry is measured again,
// and the directories above it change by what went.
struct InPlaceRemoval {
  std::string path = {};  // what is removed
  bool isFile = false;    // one of the largest files, of `fileSize` bytes
  std::int64_t fileSize = 0;
  // Removes it; empty when it is gone already (moved to the Recycle Bin).
  std::function<platform::RemovalOutcome()> remove = {};
  std::shared_ptr<const diskanalyzer::DirInfo> root = {};               // the shown tree
  std::shared_ptr<const diskanalyzer::FileStatistics> statistics = {};  // of that tree; may be null
  AnalyzeFunction analyze = {};
  int maxDepth = 0;  // of the analysis of `root`
};

// What it did, and the tree and statistics to show after it.
struct InPlaceRemovalResult {
  platform::RemovalOutcome outcome;
  // Files and directories at the path before and after the removal; counted
  // for a directory that `remove` removes.
  bool counted = false;
  std::int64_t entriesBefore = 0;
  std::int64_t entriesLeft = 0;
  // Null, with the reason in `measureError`, when what is left could not be measured.
  std::shared_ptr<const diskanalyzer::DirInfo> root;
  std::shared_ptr<const diskanalyzer::FileStatistics> statistics;
  platform::MaybeError measureError;
};

// Counts, removes and measures again: fit for a background task.
InPlaceRemovalResult RunInPlaceRemoval(const InPlaceRemoval& removal);

}  // namespace gui
