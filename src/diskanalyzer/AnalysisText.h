#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "diskanalyzer/AnalysisControl.h"

namespace diskanalyzer {

// The name shown for a directory: the part after the last "\" or "/" that is
// not the final character, else the whole path ("C:\" stays "C:\").
std::string GetBaseName(const std::string& path);

// An analysis's duration as text: "0s", "850ms", "1.5s", "2m3.4s", "1h2m3.004s".
std::string FormatElapsed(std::chrono::milliseconds elapsed);

// A running analysis's figures, the same under every locale:
// "12,345 folders · 234,567 files · 18.4 GB · 0:07" (one decimal, so that the
// size does not flicker; minutes and seconds, hours once there are any).
std::string FormatRunFigures(std::int64_t directories, std::int64_t files, std::int64_t bytes,
                             std::chrono::seconds elapsed);

// What a completed analysis's status adds for the folders it could not read:
// "; 3 folders could not be read", nothing for none.
std::string FormatUnreadableNote(std::int64_t folders);

// What a completed analysis's status adds for how it measured the drive:
// "; read from the file table", a hint to restart elevated for an NTFS drive
// it had to walk, nothing for any other walk.
std::string FormatSourceNote(AnalysisSource source);

// What a removal did, counted in files and directories: "Deleted 1,204 of
// 1,210 entries, 3.5 MB freed", and "; 6 could not be removed" when some are left.
std::string FormatRemoval(std::int64_t entriesBefore, std::int64_t entriesLeft, std::int64_t freedBytes);

}  // namespace diskanalyzer
