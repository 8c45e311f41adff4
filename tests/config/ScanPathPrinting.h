#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "config/Config.h"

namespace config {
// Readable failure messages for lists of locations, bytes escaped.
inline void PrintTo(const ScanPath& location, std::ostream* out) {
  *out << "{" << testing::PrintToString(location.Path) << ", " << testing::PrintToString(location.Pattern)
       << (location.NotATemporaryDirectory ? ", not a temporary directory" : "")
       << (location.OwnDirectoryOnly ? ", own directory only}" : "}");
}
}  // namespace config
