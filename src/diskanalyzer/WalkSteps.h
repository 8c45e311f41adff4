#pragma once

// Steps that the depth-first and the parallel walk share, so that both
// measure a directory the same way.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "diskanalyzer/AnalysisControl.h"
#include "diskanalyzer/DirInfo.h"
#include "diskanalyzer/FileStatistics.h"
#include "diskanalyzer/PathTrail.h"
#include "diskanalyzer/HardLinks.h"
#include "platform/DirectoryReader.h"

namespace diskanalyzer {

// Positions of a directory's entries after which it reports its running total.
inline constexpr std::size_t kProgressInterval = 200;

// The total of one listed directory's files, which are also handed to
// `statistics` where one is kept; counted once in `counters`. `directory`
// is where the walk is, used only with `statistics`.
std::int64_t SumOfFiles(const platform::DirectoryListing& listing, PathTrail& directory, FileStatistics* statistics,
                        AnalysisCounters* counters);

// The space on disk of one listed directory itself and of its entries but
// its subdirectories. A name of a file that takes space and may have more
// than one is handed to `hardLinks` where one is kept, its path `prefix`
// joined with the name: where the listing counts a file's names (POSIX),
// only a file of several; where it does not (Windows), every file it gives
// an identity.
std::int64_t SpaceOfFiles(const platform::DirectoryListing& listing, const std::string& prefix,
                          HardLinkNames* hardLinks);

// Puts a listing in name order, comparing the names' bytes, and returns how
// many of its entries are directories.
std::size_t SortByName(platform::DirectoryListing& listing);

// A new child of `parent` at the end of its children: `prefix` (the
// parent's platform::ChildPrefix) joined with `name`, with 0 bytes on disk until it is measured.
DirInfo& AddChild(DirInfo& parent, const std::string& prefix, std::string_view name);

// Waits until another of the walk's threads gives handles back; false when
// none will, since none is at work. Empty for a walk on one thread.
using HandleWait = std::function<bool()>;

// Whether an error leaves the directory unread but the walk free to go on;
// else it ends the analysis.
inline bool LeavesDirectoryUnread(const platform::Error& error) {
  return error.Kind() != platform::ErrorKind::OutOfHandles && error.Kind() != platform::ErrorKind::Cancelled;
}

// Counts a directory that could not be read, unless it lies on another file
// system, which the walk never enters on purpose.
void NoteUnreadable(const AnalysisControl& control, std::string path, const platform::Error& error);

inline bool StopRequested(const AnalysisControl& control) {
  return control.stop != nullptr && control.stop->load(std::memory_order_relaxed);
}

platform::Error Stopped();

}  // namespace diskanalyzer
