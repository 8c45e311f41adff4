#pragma once

// Runs one analysis with several thread counts and tells what differs: the
// parallel walk must give exactly what the one-thread walk gives.

#include <initializer_list>
#include <string>

namespace testsupport {

// What an analysis gives, as text to compare byte for byte.
struct AnalysisOutcome {
  std::string error;       // the failure's message; empty on success
  std::string cache;       // the tree's cache file, saved with a fixed time
  std::string statistics;  // the largest files (a few, so ties and the cut matter) and totals per extension
  std::string progress;    // the calls, grouped by path, each path's calls in their order
  std::string counters;
};

AnalysisOutcome AnalyzeWithThreads(const std::string& root, int maxDepth, int threads);

// Empty when every count in `threadCounts` gives exactly what one thread
// gives; else the first difference. `oneThread` receives the one-thread
// outcome, so that a caller can check it is not trivially empty.
std::string DifferenceFromOneThread(const std::string& root, int maxDepth, AnalysisOutcome& oneThread,
                                    std::initializer_list<int> threadCounts = {2, 5});

}  // namespace testsupport
