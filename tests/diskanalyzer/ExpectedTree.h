#pragma once

// An independent measurement of a directory tree with std::filesystem, to
// hold the analyzer's result against.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "diskanalyzer/DirInfo.h"

namespace testsupport {

// Paths are UTF-8 strings here; std::filesystem would take them in the
// system's code page on Windows.
std::filesystem::path FromUtf8(const std::string& path);
std::string ToUtf8(const std::filesystem::path& path);

struct ExpectedNode {
  std::string path;
  std::int64_t size = 0;
  std::vector<ExpectedNode> children;
};

// `unlistable`: directories to count as empty although this process can read them.
ExpectedNode ExpectTree(const std::string& root, int maxDepth, const std::set<std::string>& unlistable = {});

// "path size" per node, depth first, children indented: readable in a failure.
std::string Describe(const ExpectedNode& node);
// The analyzer's tree in the same form.
ExpectedNode Snapshot(const diskanalyzer::DirInfo& node);

// Empty when every node's Parent is the node that holds it; else the first wrong path.
std::string BrokenParentLink(const diskanalyzer::DirInfo& root);

}  // namespace testsupport
