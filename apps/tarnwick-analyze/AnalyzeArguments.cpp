/*
 * Turns the words after the program name into either a filled AnalyzeArguments or an
 * ArgumentsExit, without printing or opening a file. A first pass looks for a help request, and a
 * second consumes the options and their values from left to right. Checks on combinations come
 * last, when the source is known whatever the order of the words. The first refusal ends the
 * parse, so a run reports one reason.
 */
#include "AnalyzeArguments.h"

#include <charconv>
#include <string_view>

namespace analyze {

namespace {

// Accepts decimal digits only: from_chars skips no leading space and takes no plus sign, nor a
// minus for an unsigned type. "12x" stops at the x, short of the end, and is refused. A number too
// large for size_t comes back as an error, not wrapped.
std::optional<std::size_t> wholeNumber(std::string_view text) {
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The usage text ends in a newline, so the reason stands on a line of its own, the last one
// printed.
ArgumentsExit refused(const std::string& reason) {
  return {AnalyzeUsage() + "tarnwick-analyze: " + reason + "\n", kExitUsage};
}

}  // namespace

std::string AnalyzeUsage() {
  return "usage: tarnwick-analyze PATH|--ntfs SOURCE [--cache FILE] [--largest N] [--types N] [--threads N]\n"
         "                        [--compare OLD_CACHE] [--export-csv FILE] [--export-ncdu FILE] [--stats]\n"
         "       tarnwick-analyze --load FILE [--compare OLD_CACHE] [--export-csv FILE] [--export-ncdu FILE] "
         "[--stats]\n"
         "       tarnwick-analyze --import FILE [--largest N] [--types N] [--compare OLD_CACHE] [--export-csv FILE]\n"
         "                        [--export-ncdu FILE] [--stats]\n"
         "\n"
         "  PATH            the folder or drive to analyse\n"
         "  --ntfs SOURCE   analyse an NTFS image or partition from its file table\n"
         "  --load FILE     read a saved analysis and the statistics beside it\n"
         "  --import FILE   read an export of ncdu (ncdu -o) or gdu (gdu -o) as an analysis of its machine\n"
         "  --cache FILE    save the analysis to FILE, then read it back\n"
         "  --largest N     print the N largest files (size, tab, path)\n"
         "  --types N       print the N largest file types (bytes, tab, files, tab, type)\n"
         "  --compare OLD_CACHE  print the 20 directories that changed most since that analysis\n"
         "                  (+BYTES or -BYTES, tab, path)\n"
         "  --export-csv FILE   write one row per directory: path, size, on disk, share of parent, change\n"
         "  --export-ncdu FILE  write the tree in ncdu's JSON export format (ncdu -f FILE opens it)\n"
         "  --threads N     walk on N threads (0, the default: as the program would)\n"
         "  --stats         also print timings, memory and progress callbacks\n"
         "  --help, -h      print this text\n"
         "\n"
         "Exit status: 0 done, 1 an analysis, load, save, import, comparison or export failed, 2 the command line was "
         "refused.\n";
}

std::variant<AnalyzeArguments, ArgumentsExit> ParseAnalyzeArguments(std::span<const std::string> arguments) {
  // Runs before any option is read, so help wins over mistakes elsewhere and even over a value:
  // "--cache -h" prints the usage.
  for (const auto& argument : arguments) {
    if (argument == "--help" || argument == "-h") return ArgumentsExit{AnalyzeUsage(), kExitSuccess};
  }
  AnalyzeArguments parsed;
  bool sourceGiven = false;
  // Shared by the four kinds of source, so a second one is refused even when it repeats the first
  // kind. An empty result means the source was accepted.
  const auto setSource = [&](Source source, const std::string& path) -> std::optional<ArgumentsExit> {
    if (sourceGiven) return refused("more than one of PATH, --ntfs, --load and --import");
    if (path.empty()) return refused("an empty path");
    sourceGiven = true;
    parsed.source = source;
    parsed.path = path;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // False for the last word. An option that needs a value is refused there by the branch after
    // --stats, so the later branches can take arguments[++i] without a bounds check of their own.
    const bool hasValue = i + 1 < arguments.size();
    std::optional<ArgumentsExit> error;
    if (argument == "--stats") {
      parsed.stats = true;
    } else if (argument.starts_with("-") && !hasValue) {
      return refused(argument.starts_with("--") && argument.size() > 2 ? argument + " needs a value"
                                                                       : "unknown option " + argument);
    } else if (argument == "--cache") {
      // The increment consumes the value, so the loop does not meet it again as an option or a
      // PATH. An empty one is refused because an empty cacheFile means that the option was not
      // given.
      parsed.cacheFile = arguments[++i];
      if (parsed.cacheFile.empty()) return refused("an empty path");
    } else if (argument == "--compare" || argument == "--export-csv" || argument == "--export-ncdu") {
      (argument == "--compare"      ? parsed.compareWith
       : argument == "--export-csv" ? parsed.csvFile
                                    : parsed.ncduFile) = arguments[++i];
      if (arguments[i].empty()) return refused("an empty path");
    } else if (argument == "--largest" || argument == "--types" || argument == "--threads") {
      const auto number = wholeNumber(arguments[++i]);
      // `argument` still refers to the option while i has moved on to its value: "--types 5x"
      // gives: --types needs a whole number, not "5x".
      if (!number) return refused(argument + " needs a whole number, not \"" + arguments[i] + "\"");
      (argument == "--largest" ? parsed.largest : argument == "--types" ? parsed.types : parsed.threads) = number;
    } else if (argument == "--ntfs") {
      error = setSource(Source::NtfsVolume, arguments[++i]);
    } else if (argument == "--load") {
      error = setSource(Source::CacheFile, arguments[++i]);
    } else if (argument == "--import") {
      error = setSource(Source::Export, arguments[++i]);
    } else if (argument.starts_with("-")) {
      return refused("unknown option " + argument);
    } else {
      // An empty word also lands here, as it has no dash, and setSource refuses it.
      error = setSource(Source::Folder, argument);
    }
    if (error) return *error;
  }
  if (!sourceGiven) return refused("no PATH, --ntfs, --load or --import");
  // The optionals are tested for presence, not value, so "--load FILE --largest 0" is refused too.
  if (parsed.source == Source::CacheFile &&
      (!parsed.cacheFile.empty() || parsed.largest || parsed.types || parsed.threads)) {
    return refused("--load takes no --cache, --largest, --types or --threads");
  }
  // --largest and --types stay allowed, since an import brings file statistics to print them from.
  if (parsed.source == Source::Export && (!parsed.cacheFile.empty() || parsed.threads)) {
    return refused("--import takes no --cache or --threads");
  }
  return parsed;
}

}  // namespace analyze
