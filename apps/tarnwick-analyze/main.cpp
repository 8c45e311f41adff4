// tarnwick-analyze: the disk analysis without the window, for users' scripts,
// benchmarks and checks from outside. AnalyzeArguments.h says what it takes.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "AnalyzeArguments.h"
#include "BenchSupport.h"
#include "diskanalyzer/AnalysisExport.h"
#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/AnalysisStore.h"
#include "diskanalyzer/Cache.h"
#include "diskanalyzer/ImportedAnalysis.h"
#include "diskanalyzer/TreeComparison.h"
#include "diskanalyzer/UnreadableDirectories.h"
#include "ntfs/ImageSource.h"
#include "ntfs/VolumeAnalysis.h"
#include "platform/Process.h"
#include "platform/ProcessStats.h"

namespace {

// "on disk: B", or "on disk: unknown" for a tree saved without it.
void printOnDisk(const diskanalyzer::DirInfo* tree) {
  // A loaded file may hold no tree, so null prints the same line as the sentinel, which must not
  // reach the output as a number.
  if (tree == nullptr || tree->OnDisk == diskanalyzer::kOnDiskUnknown) {
    std::printf("on disk: unknown\n");
  } else {
    std::printf("on disk: %lld\n", static_cast<long long>(tree->OnDisk));
  }
}

// Returns the status so that a caller can report and leave in one statement.
int fail(const platform::Error& error) {
  platform::WriteText(stderr, error.Message() + "\n");
  return analyze::kExitFailure;
}

// Timings only for --stats: they differ from run to run.
class Timing {
 public:
  // The clock starts here even when nothing will be shown, because phase_ is built with the
  // object. Declare a Timing right before the work it measures; Print reports the time since then
  // and does not stop it.
  explicit Timing(bool shown) : shown_(shown) {}
  void Print(const char* name) const {
    if (shown_) phase_.Print(name);
  }

 private:
  bool shown_;
  bench::Phase phase_;
};

// What --compare, --export-csv and --export-ncdu ask of a tree analysed at
// `analysedAt`: with --compare the 20 directories that changed most since
// that analysis, as "+BYTES\tPATH" or "-BYTES\tPATH", and the CSV's changes.
int report(const diskanalyzer::DirInfo* current, std::chrono::system_clock::time_point analysedAt,
           const analyze::AnalyzeArguments& arguments) {
  const bool exporting = !arguments.csvFile.empty() || !arguments.ncduFile.empty();
  // Leaves before the null check, so a plain --load of a file without a tree still succeeds. Only
  // a comparison or an export needs one.
  if (arguments.compareWith.empty() && !exporting) return analyze::kExitSuccess;
  if (current == nullptr) return fail(platform::Error("the analysis holds no tree"));
  // Both stay in scope to the end because the CSV export reads the comparison. `previous` owns the
  // old tree and is declared first, so it is destroyed after the comparison built from that tree.
  std::optional<diskanalyzer::CacheData> previous;
  std::optional<diskanalyzer::TreeComparison> comparison;
  if (!arguments.compareWith.empty()) {
    auto loaded = diskanalyzer::LoadCacheFile(arguments.compareWith);
    if (!loaded) return fail(loaded.error());
    if (loaded.value().Data == nullptr) {
      return fail(platform::Error("compare " + arguments.compareWith + ": the analysis holds no tree"));
    }
    previous = std::move(loaded.value());
    Timing timing(arguments.stats);
    comparison.emplace(*previous->Data, *current);
    for (const auto& change : comparison->LargestChanges(20)) {
      // The plus flag puts a sign before positive changes as well: +4096 or -4096.
      std::printf("%+lld\t%s\n", static_cast<long long>(change.Change()), change.Path.c_str());
    }
    timing.Print("comparison");
  }
  if (!arguments.csvFile.empty()) {
    // A null comparison stands for a run without --compare. A failure here returns at once, so the
    // ncdu export is then not attempted.
    if (auto error = diskanalyzer::SaveCsvExport(arguments.csvFile, *current, comparison ? &*comparison : nullptr)) {
      return fail(*error);
    }
  }
  if (!arguments.ncduFile.empty()) {
    if (auto error = diskanalyzer::SaveNcduExport(arguments.ncduFile, *current, analysedAt)) return fail(*error);
  }
  return analyze::kExitSuccess;
}

// The figures of a loaded file and what became of the statistics beside it,
// or its error; then what `arguments` ask of it, when given.
int load(const diskanalyzer::AnalysisStore& store, bool stats, const analyze::AnalyzeArguments* arguments = nullptr) {
  Timing timing(stats);
  auto loaded = store.Load();
  if (!loaded) return fail(loaded.error());
  // Borrowed from `loaded`, which has to live until report has finished with the tree.
  const auto* tree = loaded.value().Cache.Data.get();
  std::printf("directories: %zu\nbytes: %lld\n", tree == nullptr ? 0 : bench::Measure(*tree).nodes,
              static_cast<long long>(tree == nullptr ? 0 : tree->Size));
  printOnDisk(tree);
  // Missing or dropped statistics are only reported: the tree is still usable, and the exit status
  // does not change.
  if (const auto& statistics = loaded.value().Statistics) {
    std::printf("statistics: loaded\nstatistics: %zu files, %zu types\nunreadable: %lld\n", statistics->Largest.Size(),
                statistics->Types.LargestFirst().size(), static_cast<long long>(statistics->Unreadable.Count));
  } else if (!loaded.value().StatisticsDropped.empty()) {
    std::printf("statistics: dropped (%s)\n", loaded.value().StatisticsDropped.c_str());
  } else {
    std::printf("statistics: none\n");
  }
  timing.Print("load");
  // The time passed on is the one stored in the file, not that of this run. Without `arguments`,
  // as when a new analysis is read back, report is skipped: it has already run on the fresh tree.
  if (arguments != nullptr) return report(tree, loaded.value().Cache.Timestamp, *arguments);
  return analyze::kExitSuccess;
}

// Saves the tree into the cache file and the statistics beside it.
int save(const diskanalyzer::DirInfo& root, const diskanalyzer::FileStatistics& statistics,
         const diskanalyzer::AnalysisStore& store, bool stats) {
  Timing timing(stats);
  // Save returns an error or nothing, so a value here means failure.
  if (auto error = store.Save(&root, statistics, std::chrono::system_clock::now())) return fail(*error);
  timing.Print("save");
  return analyze::kExitSuccess;
}

void printStatistics(const diskanalyzer::FileStatistics& statistics, std::size_t largest, std::size_t types) {
  // N is an upper limit: with 10 asked for and 3 files held, 3 lines are printed, and 0 prints
  // none. The types below work the same way.
  const auto files = statistics.Largest.Sorted();
  for (std::size_t i = 0; i < largest && i < files.size(); ++i) {
    std::printf("%lld\t%s\n", static_cast<long long>(files[i].Size), files[i].Path.c_str());
  }
  const auto totals = statistics.Types.LargestFirst();
  for (std::size_t i = 0; i < types && i < totals.size(); ++i) {
    // The temporary string behind c_str() lives until printf returns, so it must be built inside
    // the call.
    std::printf("%lld\t%lld\t%s\n", static_cast<long long>(totals[i].Bytes), static_cast<long long>(totals[i].Files),
                totals[i].Extension.empty() ? "(none)" : ("." + totals[i].Extension).c_str());
  }
}

// The tree of an NTFS volume, and what its reader could not place; the file
// table's read timed on its own.
platform::Result<std::unique_ptr<diskanalyzer::DirInfo>> analyzeVolume(const std::string& source,
                                                                       const diskanalyzer::ProgressCallback& progress,
                                                                       const diskanalyzer::AnalysisControl& control,
                                                                       diskanalyzer::FileStatistics* statistics,
                                                                       bool stats) {
  auto image = ntfs::ImageSource::Open(source);
  if (!image) return image.error();
  // Started after the image is opened, so that only the read of the file table is timed.
  Timing timing(stats);
  auto table = ntfs::ReadFileTable(image.value(), diskanalyzer::AnalysisThreads(control.threads));
  if (!table) return table.error();
  timing.Print("file table");
  auto analysis = ntfs::AnalyzeFileTable(table.value(), source, 255, progress, control, statistics);
  if (!analysis) return analysis.error();
  const auto& counts = analysis.value().Counts;
  // Printed while analyzeSource still waits for the tree, so these lines come before its
  // "directories:" line.
  std::printf(
      "records: %lld\ndamaged records: %lld\nunreadable records: %lld\nunplaced names: %lld\n"
      "unreachable directories: %lld\n",
      static_cast<long long>(analysis.value().RecordsRead), static_cast<long long>(counts.damagedRecords),
      static_cast<long long>(counts.unreadableRecords), static_cast<long long>(counts.unplacedNames),
      static_cast<long long>(counts.unreachableDirectories));
  // Root is a unique_ptr inside `analysis` and has to be moved out; the tree then belongs to the
  // caller.
  return std::move(analysis.value().Root);
}

int analyzeSource(const analyze::AnalyzeArguments& arguments) {
  diskanalyzer::AnalysisControl control;
  if (arguments.threads) {
    // Limited as a size_t before the cast: 5000000000 does not fit a 32-bit int, but becomes the
    // maximum here instead of a wrapped value. Without --threads the control keeps its own
    // default.
    control.threads = static_cast<int>(std::min<std::size_t>(*arguments.threads, diskanalyzer::kMaxAnalysisThreads));
  }
  // Taken before the tree exists, as the baseline that PrintTreeMemory subtracts from the later
  // reading.
  const std::size_t heapBefore = platform::HeapBytesInUse().value_or(0);
  std::size_t callbacks = 0;
  Timing timing(arguments.stats);
  diskanalyzer::FileStatistics statistics;
  diskanalyzer::UnreadableDirectories unreadable;
  // The control holds only a pointer, so `unreadable` must outlive the analysis. It is read
  // afterwards for the printed count and the saved summary.
  control.unreadable = &unreadable;
  // Statistics are collected only when something will use them. --cache counts, because save
  // writes them beside the tree. Presence decides here too, so "--largest 0" gathers them and
  // prints no files.
  const bool gather = arguments.largest || arguments.types || !arguments.cacheFile.empty();
  auto* gathered = gather ? &statistics : nullptr;
  // The calls come one at a time, from any of the walk's threads.
  const auto count = [&callbacks](const std::string&, std::int64_t) { ++callbacks; };
  // Both readers give the same result type and take the same callback, control and statistics, so
  // all that follows serves folders and volumes alike.
  auto result = arguments.source == analyze::Source::NtfsVolume
                    ? analyzeVolume(arguments.path, count, control, gathered, arguments.stats)
                    : diskanalyzer::AnalyzeDisk(arguments.path, 255, count, control, gathered);
  if (!result) return fail(result.error());
  const auto& root = *result.value();
  const auto analysedAt = std::chrono::system_clock::now();
  const auto figures = bench::Measure(root);
  std::printf("directories: %zu\nbytes: %lld\n", figures.nodes, static_cast<long long>(root.Size));
  printOnDisk(&root);
  if (arguments.stats) std::printf("callbacks: %zu\n", callbacks);
  std::printf("unreadable: %lld\n", static_cast<long long>(unreadable.Count()));
  timing.Print("analysis");
  if (arguments.stats) {
    if (auto heapAfter = platform::HeapBytesInUse()) bench::PrintTreeMemory(figures, heapBefore, *heapAfter);
    bench::PrintPeakMemory();
  }
  printStatistics(statistics, arguments.largest.value_or(0), arguments.types.value_or(0));
  // Must come before the save: --compare may name the same file as --cache, and the old analysis
  // has to be read before it is overwritten. A failed report also leaves the cache file untouched.
  if (int status = report(&root, analysedAt, arguments)) return status;
  if (arguments.cacheFile.empty()) return analyze::kExitSuccess;
  // Has to be filled in before the save, since the analysis reports unreadable directories through
  // the control and not through `statistics`.
  statistics.Unreadable = unreadable.Summarize();
  const diskanalyzer::AnalysisStore store(arguments.cacheFile, arguments.path);
  if (int status = save(root, statistics, store, arguments.stats)) return status;
  // Prints the figures a second time, now from the file, so a save that cannot be read back ends
  // in a failure status.
  return load(store, arguments.stats);
}

// An export of another machine: its figures, where it came from, what its
// maker could not read or left out, then what `arguments` ask of it.
int importExport(const analyze::AnalyzeArguments& arguments) {
  Timing timing(arguments.stats);
  auto imported = diskanalyzer::ImportExportFile(arguments.path);
  if (!imported) return fail(imported.error());
  const auto& analysis = imported.value();
  std::printf("directories: %zu\nbytes: %lld\nunreadable: %zu\nexcluded: %zu\nfrom: %s\n",
              bench::Measure(*analysis.Root).nodes, static_cast<long long>(analysis.Root->Size),
              analysis.ReadErrors.size(), analysis.Excluded.size(),
              analysis.Program.empty() ? "(unnamed)" : analysis.Program.c_str());
  timing.Print("import");
  printStatistics(analysis.Statistics, arguments.largest.value_or(0), arguments.types.value_or(0));
  // Uses the timestamp held by the imported analysis, so a new ncdu export does not carry the time
  // of the import.
  return report(analysis.Root.get(), analysis.Timestamp, arguments);
}

}  // namespace

int main() {
  platform::SuppressSystemErrorDialogs();
  platform::PrepareStandardStreams();
  const std::vector<std::string> commandLine = platform::CommandLineArguments();
  auto parsed = analyze::ParseAnalyzeArguments(commandLine);
  // Once this alternative is ruled out, the std::get below cannot throw.
  if (const auto* exit = std::get_if<analyze::ArgumentsExit>(&parsed)) {
    platform::WriteText(exit->exitStatus == analyze::kExitSuccess ? stdout : stderr, exit->message);
    return exit->exitStatus;
  }
  const auto& arguments = std::get<analyze::AnalyzeArguments>(parsed);
  if (arguments.source == analyze::Source::CacheFile) {
    // The temporary store lives until load returns. Passing `arguments` makes load go on to the
    // comparison and the exports.
    return load(diskanalyzer::AnalysisStore(arguments.path, ""), arguments.stats, &arguments);
  }
  if (arguments.source == analyze::Source::Export) return importExport(arguments);
  // Folders and NTFS volumes remain; analyzeSource tells them apart itself.
  return analyzeSource(arguments);
}
