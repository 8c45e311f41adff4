// tarnwick-control-bench TREE [RUNS]: what a stoppable, counted analysis
// costs on TREE. Prints the median time of a plain analysis against one with
// the stop flag and counters in place, and the time from a stop request to
// the analysis's return, for stops early, halfway and late in the walk.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../CommandLine.h"
#include "diskanalyzer/Analyzer.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double timedAnalysis(const std::string& tree, const diskanalyzer::AnalysisControl& control) {
  const auto start = Clock::now();
  auto result = diskanalyzer::AnalyzeDisk(tree, 255, {}, control);
  const Milliseconds elapsed = Clock::now() - start;
  if (!result) {
    std::fprintf(stderr, "analysis failed: %s\n", result.error().Message().c_str());
    std::exit(1);
  }
  return elapsed.count();
}

// Stops the analysis once it has listed `directories`; returns the time from the stop to its return.
double timedStop(const std::string& tree, std::int64_t directories) {
  std::atomic<bool> stop{false};
  diskanalyzer::AnalysisCounters counters;
  Clock::time_point returned;
  bool cancelled = false;
  std::thread analysis([&] {
    auto result = diskanalyzer::AnalyzeDisk(tree, 255, {}, {&stop, &counters});
    returned = Clock::now();
    cancelled = !result && result.error().IsCancelled();
  });
  while (counters.directories.load() < directories) std::this_thread::sleep_for(std::chrono::microseconds(100));
  const auto requested = Clock::now();
  stop = true;
  analysis.join();
  if (!cancelled) {
    std::fprintf(stderr, "the analysis was not stopped\n");
    std::exit(1);
  }
  return Milliseconds(returned - requested).count();
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: tarnwick-control-bench TREE [RUNS]\n";
  if (bench::printedHelp(argc, argv, usage)) return 0;
  const std::optional<std::uint64_t> runCount = argc > 2 ? bench::wholeNumber(argv[2]) : 7;
  if (argc < 2 || argc > 3 || argv[1][0] == '-' || !runCount || *runCount == 0 || *runCount > 1000) {
    return bench::refused(usage);
  }
  const std::string tree = argv[1];
  const int runs = static_cast<int>(*runCount);

  std::atomic<bool> neverStop{false};
  diskanalyzer::AnalysisCounters counters;
  timedAnalysis(tree, {});  // warms the system's caches
  std::vector<double> plain;
  std::vector<double> controlled;
  for (int run = 0; run < runs; ++run) {  // interleaved, so that drift hits both alike
    plain.push_back(timedAnalysis(tree, {}));
    counters.directories = counters.files = counters.bytes = 0;
    controlled.push_back(timedAnalysis(tree, {&neverStop, &counters}));
  }
  const double plainMedian = median(plain);
  const double controlledMedian = median(controlled);
  std::printf("%lld directories, %lld files\n", static_cast<long long>(counters.directories.load()),
              static_cast<long long>(counters.files.load()));
  std::printf("analysis, median of %d: %.1f ms plain, %.1f ms with stop flag and counters (%+.2f%%)\n", runs,
              plainMedian, controlledMedian, (controlledMedian / plainMedian - 1) * 100);

  const std::int64_t total = counters.directories.load();
  for (const auto& [name, share] : {std::pair{"early", 0.1}, std::pair{"halfway", 0.5}, std::pair{"late", 0.9}}) {
    std::vector<double> stops;
    for (int run = 0; run < runs; ++run) stops.push_back(timedStop(tree, static_cast<std::int64_t>(total * share)));
    std::printf("stop %s: %.2f ms median, %.2f ms at most\n", name, median(stops),
                *std::max_element(stops.begin(), stops.end()));
  }
  return 0;
}
