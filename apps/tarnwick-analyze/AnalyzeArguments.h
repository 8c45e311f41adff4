#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <variant>

// The command line of tarnwick-analyze. The parser only computes: main prints
// an ArgumentsExit's message and ends with its status.
namespace analyze {

// Where the analysis comes from.
enum class Source {
  Folder,      // PATH: walked now
  NtfsVolume,  // --ntfs SOURCE: read from its file table
  CacheFile,   // --load FILE: a saved analysis
  Export,      // --import FILE: an ncdu or gdu export
};

struct AnalyzeArguments {
  Source source = Source::Folder;
  std::string path;
  std::string cacheFile;  // --cache: where a new analysis is saved
  std::optional<std::size_t> largest, types;
  std::optional<std::size_t> threads;
  std::string compareWith;  // --compare: a saved analysis to print the largest changes against
  std::string csvFile;      // --export-csv
  std::string ncduFile;     // --export-ncdu
  bool stats = false;       // timings, memory and callbacks, for benchmarks
};

// Statuses of the program, as the README documents them.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // an analysis, load, save, import or export failed
inline constexpr int kExitUsage = 2;    // the command line was refused

// Parsing ended the run: `message` goes to standard output for a help request
// (status 0) and to standard error otherwise.
struct ArgumentsExit {
  std::string message;
  int exitStatus = kExitUsage;
};

// The arguments after the program name.
std::variant<AnalyzeArguments, ArgumentsExit> ParseAnalyzeArguments(std::span<const std::string> arguments);

// The text --help prints.
std::string AnalyzeUsage();

}  // namespace analyze
