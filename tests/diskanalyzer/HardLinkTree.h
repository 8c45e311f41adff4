#pragma once

// One tree with a file of several names, analysed, for the tests of each
// system's space on disk.

#include <memory>
#include <string>

#include "TempDir.h"
#include "diskanalyzer/DirInfo.h"

namespace testsupport {

// b/file of 40,000 bytes, also named c/d/file and a/file, beside the one-byte
// a/other and c/d/other; `failure` is empty where it was made and analysed.
// The name first in path order is a/file.
struct HardLinkTree {
  TempDir dir;
  std::unique_ptr<diskanalyzer::DirInfo> root;
  const diskanalyzer::DirInfo* a = nullptr;
  const diskanalyzer::DirInfo* b = nullptr;
  const diskanalyzer::DirInfo* c = nullptr;
  const diskanalyzer::DirInfo* d = nullptr;  // c/d
  std::string failure;
};

std::unique_ptr<HardLinkTree> AnalyzeHardLinkTree();

}  // namespace testsupport
