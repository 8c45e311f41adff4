#pragma once

#include <vector>

#include "config/Config.h"

namespace cli {

// The command-line mode: prints the banner, loads the configuration, then
// scans and optionally removes, or prints the hints when no scan is asked
// for. Honours TARNWICK_SIMULATE and TARNWICK_TESTCREATE. Writes to standard
// output; names in what it prints show control bytes as \xNN. Returns the
// process's exit status: 1 when the configuration cannot be loaded (the
// error on standard error), else 0.
int Run(bool scan, bool remove);

// Writes dummy_000.tmp ... dummy_099.tmp, four bytes each, into every
// location's directory, creating it first. Failures are ignored: the scan
// that follows shows what is really there.
void createDummyFiles(const std::vector<config::ScanPath>& locations);

}  // namespace cli
