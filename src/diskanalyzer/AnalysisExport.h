#pragma once

// An analysis written for other programs: a spreadsheet's CSV and ncdu's JSON
// export, each replacing its file whole (platform::WriteFileAtomically).

#include <chrono>
#include <string>
#include <vector>

#include "diskanalyzer/Chunks.h"
#include "diskanalyzer/DirInfo.h"
#include "diskanalyzer/TreeComparison.h"
#include "platform/Error.h"

namespace diskanalyzer {

// RFC 4180 CSV in UTF-8 after a byte-order mark, lines ended by CR LF: a
// header, then one row per directory, parents before children: "Path",
// "Size" (bytes), "On disk" (empty: the analysis does not measure it),
// "Share of parent" (percent with one decimal, empty for the root) and
// "Change" (bytes gained as +N or lost as -N, "new" for a new directory;
// empty without a `comparison`). Numbers never follow a locale. Bytes of a
// path that are not UTF-8 become U+FFFD.
platform::MaybeError WriteCsv(const ChunkSink& sink, const DirInfo& root, const TreeComparison* comparison);
platform::MaybeError SaveCsvExport(const std::string& file, const DirInfo& root, const TreeComparison* comparison);

// Any table in the same CSV form: the header's fields, then each row's, as
// given (a row may be shorter than the header).
using CsvRow = std::vector<std::string>;
platform::MaybeError WriteCsvTable(const ChunkSink& sink, const CsvRow& header, const std::vector<CsvRow>& rows);
platform::MaybeError SaveCsvTable(const std::string& file, const CsvRow& header, const std::vector<CsvRow>& rows);

// ncdu's JSON export, version 1.2: every directory an array of its own
// entry and its subdirectories, the root named by its whole path, the others
// by their last path element, as bytes (ncdu's names need not be UTF-8). The
// analysis keeps no files, so the bytes of the files directly in a directory
// are its own "asize" and "dsize", which keeps every total ncdu shows equal
// to ours.
platform::MaybeError WriteNcduExport(const ChunkSink& sink, const DirInfo& root,
                                     std::chrono::system_clock::time_point analysedAt);
platform::MaybeError SaveNcduExport(const std::string& file, const DirInfo& root,
                                    std::chrono::system_clock::time_point analysedAt);

}  // namespace diskanalyzer
