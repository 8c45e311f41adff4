#pragma once

#include <string_view>

namespace platform {

// The fixed test directory that the console program's simulation mode scans
// and fills with dummy files.
#ifdef _WIN32
inline constexpr std::string_view kSimulationDirectory = "C:\\temp22";
#else
inline constexpr std::string_view kSimulationDirectory = "/tmp/temp22";
#endif

}  // namespace platform
