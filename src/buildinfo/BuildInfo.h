#pragma once

#include <string_view>

// What the build knows about itself. Each value is empty when the build could
// not tell; readers choose their own fallback. Assignable so that the about
// page can be shown with other values.
namespace buildinfo {

extern std::string_view AppVersion;  // "1.0"
extern std::string_view Build;       // build number, "334"
extern std::string_view GitCommit;   // short hash of the source revision
extern std::string_view Lines;       // number of source lines
extern std::string_view BuildDate;   // ISO 8601 with the offset from UTC

// The project's licence, the text of LICENSE.
extern const std::string_view LicenseText;

}  // namespace buildinfo
