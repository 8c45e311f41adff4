#pragma once

// POSIX only: trees deeper than the system's path limit, made and removed
// relative to opened directories.

#include <string>

namespace testsupport {

// Makes a chain of `depth` directories named `name` below `root`, opened
// relative to each other since the full paths are too long for the system.
// Every level gets a file of one byte and a side directory, after the chain
// in name order, with a file of two bytes.
void MakeDeepChain(const std::string& root, const std::string& name, int depth);

// Removes what MakeDeepChain made at `name` below `parentFd`; TempDir's
// clean-up works by full paths.
void RemoveDeepChain(int parentFd, const std::string& name);

}  // namespace testsupport
