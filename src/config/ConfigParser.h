#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "config/Config.h"
#include "platform/Result.h"

namespace config {

// The longest line cleaner.ini may hold, not counting its line feed.
inline constexpr std::size_t kMaxLineLength = 65535;

// Supplies the next bytes of a text: fills the start of `buffer` and returns
// how many bytes it wrote, 0 once the text has ended.
using ByteReader = std::function<platform::Result<std::size_t>(std::span<char> buffer)>;

// The locations of the [scan] sections, in line order, read from the bytes of
// a cleaner.ini. Fails with the reader's error, or when a line is longer than
// kMaxLineLength; entries read before the failure are then dropped. An empty
// list is a success: falling back to the defaults is the caller's business.
platform::Result<std::vector<ScanPath>> ParseScanPaths(const ByteReader& read);

// The same for a text held in memory.
platform::Result<std::vector<ScanPath>> ParseScanPaths(std::string_view text);

}  // namespace config
