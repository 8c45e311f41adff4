// The CSV and ncdu exports of a small tree, byte for byte: quoting, odd names,
// shares, changes, and each directory's own files in ncdu's nesting.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "diskanalyzer/AnalysisExport.h"
#include "diskanalyzer/TreeComparison.h"

using diskanalyzer::DirInfo;

namespace {

// Links a new directory both ways: the parent owns it, and it points back through `Parent`. The
// size is a total that includes everything below, and it isn't added to the parent, so callers
// must pass sizes that fit together. The returned reference lets calls be nested to build deeper
// levels.
DirInfo& AddChild(DirInfo& parent, const std::string& name, std::int64_t size) {
  auto& child = parent.Children.emplace_back(std::make_unique<DirInfo>());
  child->Path = parent.Path + "/" + name;
  child->Size = size;
  child->Parent = &parent;
  return *child;
}

// /r (300): "a, \"b\"" (200) holding a line break's name (50), and a non-UTF-8 name (100).
std::unique_ptr<DirInfo> Fixture() {
  auto root = std::make_unique<DirInfo>();
  root->Path = "/r";
  root->Size = 300;
  AddChild(AddChild(*root, "a, \"b\"", 200), "line\nbreak", 50);
  AddChild(*root, "caf\xE9", 100);
  return root;
}

template <typename Write>
std::string Written(Write write) {
  // Gathers the pieces in order, so the expectations don't depend on how the writer splits its
  // output. Returning an empty error tells the writer to go on.
  std::string text;
  auto error = write([&](std::string_view piece) -> platform::MaybeError {
    text.append(piece);
    return std::nullopt;
  });
  // The streamed message is evaluated only when the check fails, so an empty error is never
  // dereferenced.
  EXPECT_FALSE(error) << error->Message();
  return text;
}

TEST(AnalysisExport, CsvQuotesWhatItMustAndGivesSharesAndChanges) {
  const auto root = Fixture();
  const std::string header = "\xEF\xBB\xBFPath,Size,On disk,Share of parent,Change\r\n";
  // Shares are of the direct parent: 200 of 300 is 66.7, 50 of 200 is 25.0, and the root has none.
  // The byte \xE9 is not valid UTF-8 and comes out as the replacement character. Without a
  // comparison the last column stays empty.
  EXPECT_EQ(Written([&](const auto& sink) { return diskanalyzer::WriteCsv(sink, *root, nullptr); }),
            header +
                "/r,300,,,\r\n"
                "\"/r/a, \"\"b\"\"\",200,,66.7,\r\n"
                "\"/r/a, \"\"b\"\"/line\nbreak\",50,,25.0,\r\n"
                "/r/caf\xEF\xBF\xBD,100,,33.3,\r\n");

  // The earlier tree lacks two of the directories, which must be reported as "new". The others
  // show signed differences: 300 - 400 = -100 and 200 - 150 = +50.
  auto previous = std::make_unique<DirInfo>();
  previous->Path = "/r";
  previous->Size = 400;
  AddChild(*previous, "a, \"b\"", 150);
  const diskanalyzer::TreeComparison comparison(*previous, *root);
  EXPECT_EQ(Written([&](const auto& sink) { return diskanalyzer::WriteCsv(sink, *root, &comparison); }),
            header +
                "/r,300,,,-100\r\n"
                "\"/r/a, \"\"b\"\"\",200,,66.7,+50\r\n"
                "\"/r/a, \"\"b\"\"/line\nbreak\",50,,25.0,new\r\n"
                "/r/caf\xEF\xBF\xBD,100,,33.3,new\r\n");

  // Space on disk where the walk measured it; empty above for a tree without it.
  root->OnDisk = 12288;
  const std::string written = Written([&](const auto& sink) { return diskanalyzer::WriteCsv(sink, *root, nullptr); });
  // Cuts out the first row after the header, its line end included. The search starts behind the
  // header so that it doesn't find the header's own line end.
  EXPECT_EQ(written.substr(header.size(), written.find("\r\n", header.size()) + 2 - header.size()),
            "/r,300,12288,,\r\n");
}

// The views' tables: the same byte-order mark, quoting and line ends, rows
// as given, a short row left short.
TEST(AnalysisExport, CsvTableQuotesFieldsAndKeepsTheRowsOrder) {
  const diskanalyzer::CsvRow header{"Size", "Path", "Modified"};
  const std::vector<diskanalyzer::CsvRow> rows{
      {"10", "/r/z \"quoted\".txt", "2026-12-15 14:03"}, {"300", "/r/a,b\ncaf\xE9"}, {}};
  EXPECT_EQ(Written([&](const auto& sink) { return diskanalyzer::WriteCsvTable(sink, header, rows); }),
            "\xEF\xBB\xBFSize,Path,Modified\r\n"
            "10,\"/r/z \"\"quoted\"\".txt\",2026-12-15 14:03\r\n"
            "300,\"/r/a,b\ncaf\xEF\xBF\xBD\"\r\n"
            "\r\n");
}

TEST(AnalysisExport, NcduNestsDirectoriesWithTheirOwnFilesBytesAndRawNames) {
  const auto root = Fixture();
  // A fixed time keeps the timestamp in the output predictable.
  const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1'790'000'000));
  // Sizes here are what remains after the subdirectories are taken off: /r has 300 - 200 - 100 = 0
  // and "a, \"b\"" has 200 - 50 = 150. The root is named by its full path, the others by their
  // last component. Unlike in the CSV, the byte \xE9 passes through unchanged, while the line feed
  // is escaped.
  EXPECT_EQ(Written([&](const auto& sink) { return diskanalyzer::WriteNcduExport(sink, *root, at); }),
            "[1,2,{\"progname\":\"tarnwick\",\"progver\":\"1.0\",\"timestamp\":1790000000},\n"
            "[{\"name\":\"/r\",\"asize\":0,\"dsize\":0},\n"
            "[{\"name\":\"a, \\\"b\\\"\",\"asize\":150,\"dsize\":150},\n"
            "[{\"name\":\"line\\u000abreak\",\"asize\":50,\"dsize\":50}]],\n"
            "[{\"name\":\"caf\xE9\",\"asize\":100,\"dsize\":100}]]]\n");
}

TEST(AnalysisExport, ASinkErrorEndsTheExport) {
  const auto root = Fixture();
  int calls = 0;
  auto error = diskanalyzer::WriteCsv(
      [&](std::string_view) -> platform::MaybeError {
        ++calls;
        return platform::Error("disk full");
      },
      *root, nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Message(), "disk full");
  // A single call shows that nothing more is written once the sink has failed.
  EXPECT_EQ(calls, 1);
}

}  // namespace
