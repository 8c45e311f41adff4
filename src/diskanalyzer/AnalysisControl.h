#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace diskanalyzer {

class UnreadableDirectories;

// Called with a directory's path and its size so far: when the walk enters
// it (size 0), after its entries at positions 0, 200, 400 and so on, and when
// it is measured. With one thread the calls come on the analysing thread in
// the walk's order. With more they come from any of the walk's threads, one
// call at a time, and only each directory's own calls keep their order (a
// directory's running totals may follow its subdirectories' last calls).
using ProgressCallback = std::function<void(const std::string& path, std::int64_t size)>;

// How an analysis measured its root, for its completion status.
enum class AnalysisSource : std::uint8_t {
  Walk,                  // its directories listed one by one
  FileTable,             // an NTFS drive's file table read whole
  WalkWithoutElevation,  // walked: the NTFS drive's file table needs administrator rights
};

// Running totals of an analysis, written by the walk once per directory it
// lists and readable from any thread at any time. The walk never waits for a
// reader, so a reader sees figures a directory or so behind.
struct AnalysisCounters {
  std::atomic<std::int64_t> directories{0};  // listed so far, the root included
  std::atomic<std::int64_t> files{0};        // entries other than directories
  std::atomic<std::int64_t> bytes{0};        // their sizes
};

// What a caller may hand a running analysis besides its progress callback;
// either part may be left out.
struct AnalysisControl {
  // Once it holds true the walk ends before the next directory, and the
  // analysis fails with ErrorKind::Cancelled.
  const std::atomic<bool>* stop = nullptr;
  AnalysisCounters* counters = nullptr;
  // Receives the directories below the root that could not be read.
  UnreadableDirectories* unreadable = nullptr;
  // Set to how the root was measured once the analysis succeeds.
  AnalysisSource* source = nullptr;
  // Threads that walk the tree: 0 takes TARNWICK_THREADS from the
  // environment, or else one per core. One thread walks exactly as the
  // analysis always did; any number gives the same result.
  int threads = 0;
};

}  // namespace diskanalyzer
