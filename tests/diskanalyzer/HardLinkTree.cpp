/*
 * Builds one small directory tree on disk in which a single file has three names, analyses it, and
 * hands tests the result with pointers to its directories. Each step that fails puts its reason in
 * `failure` and returns early, so the pointers are of use only once that string is found empty.
 */
#include "HardLinkTree.h"

#include <filesystem>
#include <system_error>

#include "ExpectedTree.h"
#include "diskanalyzer/Analyzer.h"
#include "platform/Path.h"

namespace testsupport {
namespace {

const diskanalyzer::DirInfo* Child(const diskanalyzer::DirInfo& node, const std::string& path) {
  for (const auto& child : node.Children) {
    if (child->Path == path) return child.get();
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<HardLinkTree> AnalyzeHardLinkTree() {
  auto tree = std::make_unique<HardLinkTree>();
  const TempDir& dir = tree->dir;
  dir.WriteFile("b/file", std::string(40000, 'f'));
  dir.WriteFile("a/other", "1");
  dir.WriteFile("c/d/other", "1");
  for (const char* name : {"c/d/file", "a/file"}) {
    std::error_code error;
    std::filesystem::create_hard_link(FromUtf8(dir / "b/file"), FromUtf8(dir / name), error);
    if (error) {
      tree->failure = std::string(name) + ": " + error.message();
      return tree;
    }
  }
  auto result = diskanalyzer::AnalyzeDisk(dir.path(), 255);
  if (!result.ok()) {
    tree->failure = result.error().Message();
    return tree;
  }
  tree->root = std::move(result).value();
  tree->a = Child(*tree->root, dir / "a");
  tree->b = Child(*tree->root, dir / "b");
  tree->c = Child(*tree->root, dir / "c");
  // A missing c leaves d null, and the check below covers both through d.
  tree->d = tree->c != nullptr ? Child(*tree->c, platform::JoinPath(dir / "c", "d")) : nullptr;
  if (tree->a == nullptr || tree->b == nullptr || tree->d == nullptr) tree->failure = "a directory is missing";
  return tree;
}

}  // namespace testsupport
