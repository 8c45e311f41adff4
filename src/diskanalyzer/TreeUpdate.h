#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "diskanalyzer/DirInfo.h"
#include "diskanalyzer/FileStatistics.h"

namespace diskanalyzer {

// Changes to a shown tree after part of it was removed. A shown tree is
// never written (the GUI draws it while a save reads it), so each change
// makes a new tree, prepared for showing as PrepareForShowing prepares one.

// Whether `path` is the directory `directory` or lies below it.
bool IsWithin(std::string_view path, std::string_view directory);

// The deepest node of the tree of `root` that is or holds `path`; null when
// `path` is not within the root.
const DirInfo* DeepestHolding(const DirInfo& root, std::string_view path);

// The node of the tree of `root` whose path is `path`; null when there is none.
const DirInfo* FindNode(const DirInfo& root, std::string_view path);

// A copy of the tree of `root` in which `replaced`, one of its nodes, is
// `replacement` instead (measured again: what is left of it), or is left out
// when that is null or empty. The directories above it change by the
// difference in size; one that comes to hold nothing is left out too. The
// root is always kept.
std::shared_ptr<const DirInfo> WithSubtreeReplaced(const DirInfo& root, const DirInfo& replaced,
                                                   std::unique_ptr<DirInfo> replacement);

// A copy of the subtree of `node`, without its Parent link.
std::unique_ptr<DirInfo> CopySubtree(const DirInfo& node);

// The statistics of an analysis after the file or directory `removedPath`
// was removed in part or whole: `before` and `after` are what measuring it
// found before and after the removal. The largest files below it
// are those of `after`; the totals per type change by the difference, and
// the directories ranked for a type are those of `after` below it.
FileStatistics StatisticsAfterRemoval(const FileStatistics& shown, const std::string& removedPath,
                                      const FileStatistics& before, const FileStatistics& after);

}  // namespace diskanalyzer
