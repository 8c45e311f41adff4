#pragma once

#include <string>

namespace testsupport {

// File-system entries that are neither files, links nor directories, made
// for tests of what a listing and a removal do with them. POSIX only. Each
// returns an empty text when the entry was made, else why not.
std::string MakeSocket(const std::string& path);  // a bound, no longer listening, local socket
std::string MakeFifo(const std::string& path);

}  // namespace testsupport
