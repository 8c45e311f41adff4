/*
 * Builds the short English texts that report on an analysis or a removal: counts, durations,
 * running figures and notes to append to a status. The functions keep no state and depend only on
 * their arguments. Numbers are grouped by hand through withThousands, so the separators do not
 * change with the locale.
 */
#include "diskanalyzer/AnalysisText.h"

#include <cstdio>

#include "diskanalyzer/Analyzer.h"

namespace diskanalyzer {

namespace {

std::string withThousands(std::int64_t number) {
  std::string digits = std::to_string(number);
  const std::size_t first = digits.front() == '-' ? 1 : 0;
  // Works from the right, so the positions still to be visited do not shift. 1234567 becomes
  // 1234,567 and then 1,234,567. A minus sign is left out of the count through first, or -123456
  // would turn into -,123,456.
  for (std::size_t i = digits.size(); i > first + 3; i -= 3) digits.insert(i - 3, 1, ',');
  return digits;
}

std::string counted(std::int64_t number, const char* singular, const char* plural) {
  return withThousands(number) + " " + (number == 1 ? singular : plural);
}

}  // namespace

std::string FormatUnreadableNote(std::int64_t folders) {
  if (folders <= 0) return "";
  return "; " + counted(folders, "folder", "folders") + " could not be read";
}

std::string FormatRemoval(std::int64_t entriesBefore, std::int64_t entriesLeft, std::int64_t freedBytes) {
  // Entries may have come while it ran: never fewer than none removed.
  const std::int64_t removed = entriesBefore > entriesLeft ? entriesBefore - entriesLeft : 0;
  std::string text = "Deleted " + withThousands(removed) + " of " + counted(entriesBefore, "entry", "entries") + ", " +
                     FormatSize(freedBytes) + " freed";
  if (entriesLeft > 0) text += "; " + withThousands(entriesLeft) + " could not be removed";
  return text;
}

std::string GetBaseName(const std::string& path) {
  // Below two characters, size() - 2 would wrap around and search the whole string, and a lone "\"
  // would come out empty.
  if (path.size() < 2) return path;
  // The search starts before the final character, so a trailing separator does not count and stays
  // in the result: "C:\a\b\" gives "b\".
  auto separator = path.find_last_of("\\/", path.size() - 2);
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string FormatElapsed(std::chrono::milliseconds elapsed) {
  const long long total = elapsed.count();
  if (total == 0) return "0s";
  if (total < 1000) return std::to_string(total) + "ms";

  const long long hours = total / 3'600'000;
  // Minutes within the hour: 123,400 ms gives 2, leaving 3,400 ms for the seconds, and the text is
  // "2m3.4s".
  const long long minutes = total / 60'000 % 60;
  std::string text;
  if (hours > 0) text += std::to_string(hours) + "h";
  // Once there are hours, the minutes are written even when they are 0, as in "1h0m0s".
  if (hours > 0 || minutes > 0) text += std::to_string(minutes) + "m";
  const long long secondsPart = (hours > 0 || minutes > 0) ? total % 60'000 : total;

  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03lld", secondsPart % 1000);
  // Trailing zeros are cut next, ".400" to ".4". The point itself stops that loop, so the string
  // never runs empty, and a point left alone is dropped.
  std::string decimals(fraction);
  while (decimals.back() == '0') decimals.pop_back();
  if (decimals == ".") decimals.clear();
  return text + std::to_string(secondsPart / 1000) + decimals + "s";
}

std::string FormatRunFigures(std::int64_t directories, std::int64_t files, std::int64_t bytes,
                             std::chrono::seconds elapsed) {
  const long long total = elapsed.count();
  char clock[32];
  if (total >= 3600) {
    // Lower units are padded to two digits and the leading one is not: 3,725 seconds read
    // "1:02:05" and 7 seconds "0:07".
    std::snprintf(clock, sizeof clock, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(clock, sizeof clock, "%lld:%02lld", total / 60, total % 60);
  }
  const std::string separator = " \u00b7 ";
  return counted(directories, "folder", "folders") + separator + counted(files, "file", "files") + separator +
         FormatSize(bytes, 1) + separator + clock;
}

std::string FormatSourceNote(AnalysisSource source) {
  // Without a default case, compilers can warn when a new AnalysisSource is not handled here.
  switch (source) {
    case AnalysisSource::FileTable: return "; read from the file table";
    case AnalysisSource::WalkWithoutElevation:
      return "; to read this drive's file table, which is much faster, start Tarnwick with -elev";
    case AnalysisSource::Walk: break;
  }
  return "";
}

}  // namespace diskanalyzer
