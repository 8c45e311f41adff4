#pragma once

#include <cstdint>
#include <string>

namespace diskanalyzer {

// What a drive's analysis says beside the space the drive reports in use:
// "On disk: 19.1 GB · drive used: 19.4 GB · not in this analysis: 0.3 GB".
// All three in the unit of the drive's used space, with one decimal; the
// last is what the drive uses beyond what the analysis counted (never below 0).
std::string SpaceSummaryText(std::int64_t onDisk, std::int64_t driveUsed);

// The tooltip of that text's last figure.
inline constexpr const char* kNotInAnalysisTip =
    "Space the drive reports in use that this analysis did not count: system files, other users' folders and "
    "folders that could not be read.";

}  // namespace diskanalyzer
