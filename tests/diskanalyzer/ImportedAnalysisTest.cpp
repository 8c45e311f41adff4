// Exports of ncdu and gdu read as analyses: sizes by this program's rules,
// read errors and exclusions kept, and hostile input refused with a reason.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileText.h"
#include "diskanalyzer/ImportedAnalysis.h"
#include "diskanalyzer/JsonReader.h"

using diskanalyzer::DirInfo;
using diskanalyzer::ImportedAnalysis;

namespace {

platform::Result<ImportedAnalysis> Import(const std::string& text) {
  return diskanalyzer::ReadExport(diskanalyzer::json::TextSource(text));
}

// The build names the corpus directory in TARNWICK_FUZZ_CORPUS, so the sizes and names expected
// below depend on files kept there: changing a seed changes these tests.
std::string Seed(const std::string& name) {
  return testsupport::ReadFileText(std::string(TARNWICK_FUZZ_CORPUS) + "/" + name);
}

// "path size" per node, parents first, children in their order.
std::vector<std::string> Nodes(const DirInfo& root) {
  std::vector<std::string> nodes;
  std::vector<const DirInfo*> pending{&root};
  while (!pending.empty()) {
    const auto* node = pending.back();
    pending.pop_back();
    nodes.push_back(node->Path + " " + std::to_string(node->Size));
    // The stack gives back what was pushed last, so the children go on from last to first. With
    // children a and b, b is pushed, then a; a comes off next, and its whole subtree is listed
    // before b.
    for (auto child = node->Children.end(); child != node->Children.begin();) pending.push_back((--child)->get());
  }
  return nodes;
}

TEST(ImportedAnalysis, ReadsAnNcduExportByThisProgramsRules) {
  auto imported = Import(Seed("ncdu.json"));
  ASSERT_TRUE(imported.ok()) << imported.error().Message();
  const auto& analysis = imported.value();
  // Files under each name, links with their own size, directories' own entries not counted;
  // the unreadable directory holds nothing and so is no node.
  EXPECT_EQ(Nodes(*analysis.Root), (std::vector<std::string>{"/srv 324", "/srv/sub 305"}));
  // The child must point to the very node that the result owns, not to one left behind while the
  // tree was built or moved.
  EXPECT_EQ(analysis.Root->Children[0]->Parent, analysis.Root.get());
  EXPECT_EQ(analysis.Program, "ncdu 1.18");
  EXPECT_EQ(analysis.Timestamp.time_since_epoch(), std::chrono::seconds(1'790'000'000));
  EXPECT_EQ(analysis.ReadErrors, std::vector<std::string>{"/srv/locked"});
  EXPECT_EQ(analysis.Excluded, std::vector<std::string>{"/srv/proc (otherfs)"});
  const auto largest = analysis.Statistics.Largest.Sorted();
  // An ASSERT, since the elements read below exist only if the count is right.
  ASSERT_EQ(largest.size(), 4u);
  EXPECT_EQ(largest[0].Path, "/srv/sub/b.bin");
  // C3 A9 is é in UTF-8, and the quotes are part of the name: names are held as UTF-8 bytes with
  // their JSON escapes undone.
  EXPECT_EQ(largest[2].Path, "/srv/caf\xC3\xA9 \"x\"");
  EXPECT_EQ(largest[2].Modified, 1'700'000'000);
}

TEST(ImportedAnalysis, ReadsGduAndThisProgramsOwnExports) {
  auto gdu = Import(Seed("gdu.json"));
  ASSERT_TRUE(gdu.ok()) << gdu.error().Message();
  EXPECT_EQ(Nodes(*gdu.value().Root), (std::vector<std::string>{"/data 21", "/data/d 1"}));
  EXPECT_EQ(gdu.value().Program, "gdu 5.22.0");

  auto own = Import(Seed("tarnwick.json"));
  ASSERT_TRUE(own.ok()) << own.error().Message();
  EXPECT_EQ(Nodes(*own.value().Root), (std::vector<std::string>{"/r 12", "/r/a 9"}));
}

TEST(ImportedAnalysis, RefusesHostileExportsWithTheReason) {
  std::string deep = "[1,2,{},";
  // The loop runs kMaxImportDepth + 1 times, one directory more than is allowed. No bracket is
  // ever closed, so the depth has to be refused before the end of the text is reached, or the
  // reason would be another one.
  for (std::size_t i = 0; i <= diskanalyzer::kMaxImportDepth; ++i) deep += "[{\"name\":\"d\"},";
  struct Case {
    const char* name;
    std::string text;
    std::string reason;
  };
  // An export is an array of major version, minor version, metadata and tree; a directory is an
  // array that starts with its own entry, and a file is a plain object. Each text spoils one part
  // of that. The sizes 9223372036854775807 and 1 both fit in 64 bits and only their sum does not,
  // whereas 99999999999999999999 is refused by itself.
  const std::vector<Case> cases{
      {"other JSON", "{\"a\":1}", "not an ncdu or gdu export"},
      {"a bare text", "\"name\"", "not an ncdu or gdu export"},
      {"a bare number", "1", "not an ncdu or gdu export"},
      {"a bare literal", "true", "not an ncdu or gdu export"},
      {"another version", "[2,0,{},[{\"name\":\"/r\"}]]", "not version 1 of the export format"},
      {"no tree", "[1,2,{}]", "an export ends after its directory tree"},
      {"more after the tree", "[1,2,{},[{\"name\":\"/r\"}],5]", "unexpected number"},
      {"directory without its entry", "[1,2,{},[[{\"name\":\"a\"}]]]", "a directory must begin with its own entry"},
      {"empty directory", "[1,2,{},[{\"name\":\"/r\"},[]]]", "a directory must begin with its own entry"},
      {"nameless entry", "[1,2,{},[{\"name\":\"/r\"},{\"asize\":1}]]", "an entry without a name"},
      {"repeated names", Seed("repeated.json"), "a name repeated in its directory"},
      {"negative size", Seed("negative.json"), "a size that is not a whole number of bytes"},
      {"fractional size", Seed("fraction.json"), "a size that is not a whole number of bytes"},
      {"size beyond 64 bits", "[1,2,{},[{\"name\":\"/r\"},{\"name\":\"x\",\"asize\":99999999999999999999}]]",
       "a size that is not a whole number of bytes"},
      {"sizes that overflow",
       "[1,2,{},[{\"name\":\"/r\"},{\"name\":\"x\",\"asize\":9223372036854775807},{\"name\":\"y\",\"asize\":1}]]",
       "sizes that overflow"},
      {"name leaving its directory", Seed("outside.json"), "a name that is not one path element"},
      {"name with a NUL", "[1,2,{},[{\"name\":\"/r\"},{\"name\":\"a\\u0000b\"}]]",
       "a name that is not one path element"},
      {"name too long", "[1,2,{},[{\"name\":\"/r\"},{\"name\":\"" + std::string(5000, 'n') + "\"}]]",
       "a name too long"},
      {"nesting too deep", deep, "directories nested too deep"},
      {"truncated", Seed("truncated.json"), "unexpected end of the file"},
  };
  for (const auto& test : cases) {
    auto imported = Import(test.text);
    // Ends the test at the first text that is accepted, because the error read next would not
    // exist.
    ASSERT_FALSE(imported.ok()) << test.name;
    const std::string& message = imported.error().Message();
    // A match sought at position 0 only is a test for the prefix. The offset that follows it is
    // not compared, so a case need not be changed when the reader notices the same fault some
    // bytes later.
    EXPECT_EQ(message.rfind("invalid export at offset ", 0), 0u) << test.name << ": " << message;
    // The colon and space belong to the comparison, so the whole reason has to match and not just
    // the tail of a longer one.
    EXPECT_TRUE(message.ends_with(": " + test.reason)) << test.name << ": " << message;
  }
}

}  // namespace
