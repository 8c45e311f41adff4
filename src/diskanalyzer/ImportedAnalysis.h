#pragma once

// An analysis another machine's analyzer exported: ncdu's JSON export
// (`ncdu -o`) or gdu's (`gdu -o`, the same format without directory sizes),
// read into a tree and file statistics as this program's own analysis would
// have them. Names are bytes as the other machine had them.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "diskanalyzer/Chunks.h"
#include "diskanalyzer/DirInfo.h"
#include "diskanalyzer/FileStatistics.h"
#include "platform/Result.h"

namespace diskanalyzer {

struct ImportedAnalysis {
  // Paths are the exporting machine's: the root's name, then "/" and names.
  // Sizes follow this program's rules: every file's apparent size under each
  // of its names, directories' own entries not counted (but in this
  // program's own exports, where they stand for the directory's files).
  std::unique_ptr<DirInfo> Root;
  FileStatistics Statistics;
  std::string Program;                                // "ncdu 1.18", as the export names its maker
  std::chrono::system_clock::time_point Timestamp{};  // zero when the export has none
  // Directories the exporter could not read (whole), in the order of the
  // export; also in Statistics.Unreadable, as an analysis of this program's has them.
  std::vector<std::string> ReadErrors;
  std::vector<std::string> Excluded;  // entries the exporter left out, with why: "PATH (pattern)"
};

// Deepest nesting of directories an export may have, and the longest name:
// beyond them an export is refused, whatever its maker.
inline constexpr std::size_t kMaxImportDepth = 2048;
inline constexpr std::size_t kMaxImportNameBytes = 4096;

// An error, with the offset where the export went wrong, for anything that is
// not such an export: other JSON, a name that is not one path element or is
// repeated in its directory, a size that is not a whole number of bytes or
// overflows, nesting beyond kMaxImportDepth.
platform::Result<ImportedAnalysis> ReadExport(const ChunkSource& source);
// The same from a file (a link at its name is refused).
platform::Result<ImportedAnalysis> ImportExportFile(const std::string& file);

}  // namespace diskanalyzer
