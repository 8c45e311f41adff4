/*
 * Checks how an analysis is kept on disk as JSON and read back. Trees of DirInfo go through
 * Encode, which collects the output of WriteCache in a string, and come back through DecodeCache,
 * or through ReadCache when the test decides how the bytes arrive. Tables of accepted and refused
 * texts fix the JSON rules, the limits on numbers and depth, and the rule that each path nests in
 * its parent. The later tests cover timestamps and the age up to which a record is valid, then
 * save and load real files with the home directory pointed at a temporary one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ExpectedTree.h"
#include "TempDir.h"
#include "diskanalyzer/Cache.h"
#include "diskanalyzer/CacheFormat.h"
#include "platform/AtomicFile.h"
#include "platform/Environment.h"
#include "platform/Path.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using diskanalyzer::CacheData;
using diskanalyzer::DirInfo;

namespace {

// Reads in binary mode so that line endings arrive unchanged. A file that can't be opened gives an
// empty string rather than an error, so a caller who cares has to check for that.
std::string ReadText(const std::string& path) {
  std::ifstream in(testsupport::FromUtf8(path), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The parent owns the new node through its list of children. The returned pointer stays good when
// more siblings are added, because the list moves only the owning pointers and not the nodes. The
// child also points back at its parent, so the parent must stay where it is in memory.
DirInfo* AddChild(DirInfo& parent, std::string path, std::int64_t size) {
  auto& child = parent.Children.emplace_back(std::make_unique<DirInfo>());
  child->Path = std::move(path);
  child->Size = size;
  child->Parent = &parent;
  return child.get();
}

std::string Encode(std::string_view timestamp, std::string_view drive, const DirInfo* root) {
  std::string text;
  // The sink appends each chunk and returns nullopt, which tells the writer to go on. The text is
  // complete only once WriteCache has returned.
  auto error = diskanalyzer::WriteCache(
      [&text](std::string_view chunk) -> platform::MaybeError {
        text.append(chunk);
        return std::nullopt;
      },
      timestamp, drive, root);
  EXPECT_FALSE(error.has_value());
  return text;
}

// The offset may be negative, which gives a time on the day before; the timestamp table uses this
// for a time just ahead of 1970.
system_clock::time_point At(sys_days day, nanoseconds sinceMidnight) {
  return system_clock::time_point{day} + sinceMidnight;
}

// A path as a JSON string, for files whose paths this platform joins.
std::string Quoted(std::string_view path) {
  std::string json = "\"";
  for (char c : path) {
    if (c == '"' || c == '\\') json += '\\';
    json += c;
  }
  return json + "\"";
}

// Names that test the escapes, joined as an analysis joins them.
std::unique_ptr<DirInfo> OddTree() {
  // Decoding refuses a child path that isn't its parent joined with one name, so the paths are
  // joined by the platform's own rule. Fixed backslashes would fail wherever the backslash isn't a
  // separator.
  auto root = std::make_unique<DirInfo>();
  root->Path = "C:\\";
  root->Size = 1234;
  const std::string odd = platform::JoinPath(root->Path, "A&B <x> \"q\"");
  AddChild(*AddChild(*root, odd, 1000), platform::JoinPath(odd, "deep"), 1000);
  // The last bytes aren't UTF-8: \xff can't occur in it, and \xe2\x82 is a three-byte character
  // cut off after two. That makes three stray bytes, and the read-back test expects one U+FFFD for
  // each of the three.
  AddChild(*root,
           platform::JoinPath(root->Path, "ctl\x01\t\n\x1f\x7f \u2028\u2029 caf\u00e9 \U0001F600 \xff\xe2\x82 end"),
           234);
  return root;
}

// ---- the file format ----

TEST(CacheFormat, WritesTheFormatByteForByte) {
  // The paths are spelled out with backslashes instead of being joined, so the output is the same
  // on each platform and can be compared with one stored file. That works because this text is
  // only written; reading it back would apply the nesting rule.
  DirInfo root;
  root.Path = "C:\\";
  root.Size = 1234;
  const std::string odd = "C:\\A&B <x> \"q\"";
  AddChild(*AddChild(root, odd, 1000), odd + "\\deep", 1000);
  AddChild(root, "C:\\ctl\x01\t\n\x1f\x7f \u2028\u2029 caf\u00e9 \U0001F600 \xff\xe2\x82 end", 234);

  const std::string expected = ReadText(TARNWICK_TEST_DATA "/expected-cache.json");
  // ReadText returns an empty string for a missing file, so this reports a wrong data directory as
  // such instead of as a long difference in the text.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Encode("2026-11-18T03:00:03.25+02:00", "C:\\", &root), expected);
}

TEST(CacheFormat, ReadsBackWhatItWrote) {
  const auto root = OddTree();
  // The three nodes checked below cover three states: a real amount, a true zero, and a value
  // never set. Zero must come back as zero and not turn into "unknown".
  root->OnDisk = 1 << 20;
  root->Children[0]->OnDisk = 0;
  auto decoded = diskanalyzer::DecodeCache(Encode("2026-11-18T03:00:03.25+02:00", "C:\\", root.get()));
  ASSERT_TRUE(decoded.ok()) << decoded.error().Message();
  const CacheData& record = decoded.value();
  // The text gives local time at +02:00, so 03:00:03.25 is 01:00:03.25 in UTC.
  EXPECT_EQ(record.Timestamp, At(sys_days{2026y / 11 / 18}, 1h + 3s + 250ms));
  EXPECT_EQ(record.DrivePath, "C:\\");
  ASSERT_NE(record.Data, nullptr);
  EXPECT_EQ(record.Data->Size, 1234);
  EXPECT_EQ(record.Data->OnDisk, 1 << 20);
  ASSERT_EQ(record.Data->Children.size(), 2u);
  EXPECT_EQ(record.Data->Children[0]->OnDisk, 0);
  EXPECT_EQ(record.Data->Children[1]->OnDisk, diskanalyzer::kOnDiskUnknown);
  EXPECT_EQ(record.Data->Children[0]->Path, root->Children[0]->Path);
  EXPECT_EQ(record.Data->Children[0]->Children[0]->Path, root->Children[0]->Children[0]->Path);
  EXPECT_TRUE(record.Data->Children[0]->Children[0]->Children.empty());
  // Bytes that were not UTF-8 come back as U+FFFD.
  EXPECT_EQ(record.Data->Children[1]->Path,
            platform::JoinPath("C:\\", "ctl\x01\t\n\x1f\x7f \u2028\u2029 caf\u00e9 \U0001F600 \uFFFD\uFFFD\uFFFD end"));
  EXPECT_EQ(record.Data->Children[1]->Size, 234);
  // Decoding leaves the parent pointers null, unlike AddChild. Code that climbs from a node to its
  // parent can't be used on a loaded tree as it stands.
  EXPECT_EQ(record.Data->Parent, nullptr);
  EXPECT_EQ(record.Data->Children[0]->Parent, nullptr);
}

TEST(CacheFormat, WritesNoTreeAsNull) {
  EXPECT_EQ(Encode("2026-01-02T03:04:05Z", "D:\\", nullptr),
            "{\n  \"timestamp\": \"2026-01-02T03:04:05Z\",\n  \"drive_path\": \"D:\\\\\",\n  \"data\": null\n}\n");
}

TEST(CacheFormat, WriterStopsAtTheFirstSinkError) {
  DirInfo root;
  // One path of a mebibyte forces the writer to hand over output long before the end. If it went
  // on after the error, the count of calls would exceed one.
  root.Path = std::string(1 << 20, 'p');  // many flushes' worth
  int calls = 0;
  auto error = diskanalyzer::WriteCache(
      [&calls](std::string_view) -> platform::MaybeError {
        ++calls;
        return platform::Error("disk full");
      },
      "2026-01-02T03:04:05Z", "/", &root);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Message(), "disk full");
  EXPECT_EQ(calls, 1);
}

// ---- decoding rules ----

struct DecodeCase {
  // Used as the trace label, so a failure names its row.
  const char* name;
  std::string json;
  // For a text that decodes: a check of the record; else the error must contain `error`.
  std::function<void(const CacheData&)> check;
  const char* error = nullptr;
};

// Builds a chain in which each directory is the only child of the one before. Nested(2) holds "d"
// and, inside it, "d" joined with "d". The paths have to obey the nesting rule and the drive has
// to equal the root's path, or the text would be refused for that instead of for its depth.
std::string Nested(int levels) {
  std::string json = R"({"drive_path":"d","data":)";
  std::string path = "d";
  for (int i = 0; i < levels; ++i) {
    json += R"({"path":)" + Quoted(path) + R"(,"size":1,"children":[)";
    path = platform::JoinPath(path, "d");
  }
  // Closes as many lists and objects as the first loop opened, so the text is valid JSON at any
  // depth.
  for (int i = 0; i < levels; ++i) json += "]}";
  return json + "}";
}

TEST(CacheDecoding, Rules) {
  // Two checks shared by several rows. An untouched record has the epoch as its time, an empty
  // drive and no tree.
  const auto noTree = [](const CacheData& r) { EXPECT_EQ(r.Data, nullptr); };
  const auto empty = [](const CacheData& r) {
    EXPECT_EQ(r.Timestamp, system_clock::time_point{});
    EXPECT_EQ(r.DrivePath, "");
    EXPECT_EQ(r.Data, nullptr);
  };
  // Offsets count bytes. In {"data":{"size":"12"}} the wrong value ends at byte 20, and that is
  // where the error points. The root without a path is reported at 11, the length of the whole
  // text, because the root is judged after the document has been read. Texts holding a NUL byte
  // give their length, 20, since a plain literal would end at the NUL. The million open brackets
  // must give an error rather than exhaust the stack.
  const DecodeCase cases[] = {
      {"missing keys leave fields empty", "{}", empty},
      {"nulls leave fields empty", R"({"timestamp":null,"drive_path":null,"data":null})", empty},
      {"a null document is an empty record", "null", empty},
      {"missing node keys", R"({"drive_path":"p","data":{"path":"p"}})",
       [](const CacheData& r) {
         // An ASSERT inside a check leaves just that lambda. It guards the lines after it, and the
         // loop then goes on with the next row.
         ASSERT_NE(r.Data, nullptr);
         EXPECT_EQ(r.Data->Path, "p");
         EXPECT_EQ(r.Data->Size, 0);
         EXPECT_EQ(r.Data->OnDisk, diskanalyzer::kOnDiskUnknown);  // as files written before it was kept
         EXPECT_TRUE(r.Data->Children.empty());
       }},
      {"space on disk, and null for unknown",
       R"({"drive_path":"p","data":{"path":"p","size":3,"on_disk":8192,"children":[{"path":)" +
           Quoted(platform::JoinPath("p", "q")) + R"(,"size":3,"on_disk":null}]}})",
       [](const CacheData& r) {
         EXPECT_EQ(r.Data->OnDisk, 8192);
         ASSERT_EQ(r.Data->Children.size(), 1u);
         EXPECT_EQ(r.Data->Children[0]->OnDisk, diskanalyzer::kOnDiskUnknown);
       }},
      {"null children and size", R"({"drive_path":"p","data":{"path":"p","size":null,"children":null}})",
       [](const CacheData& r) {
         EXPECT_EQ(r.Data->Path, "p");
         EXPECT_TRUE(r.Data->Children.empty());
       }},
      {"unknown keys are ignored wherever they are",
       R"({"x":[{"a":[1,{"b":null}]}],"drive_path":"C:\\","data":{"path":"C:\\","extra":{"y":[true,"s"]},"size":5,)"
       R"("children":[{"path":)" +
           Quoted(platform::JoinPath("C:\\", "q")) + R"(,"size":5,"children":[],"more":1.5}]},"z":"t"})",
       [](const CacheData& r) {
         EXPECT_EQ(r.DrivePath, "C:\\");
         EXPECT_EQ(r.Data->Size, 5);
         ASSERT_EQ(r.Data->Children.size(), 1u);
         EXPECT_EQ(r.Data->Children[0]->Path, platform::JoinPath("C:\\", "q"));
       }},
      {"only the first value is read", "{\"drive_path\":\"a\"} garbage {",
       [](const CacheData& r) { EXPECT_EQ(r.DrivePath, "a"); }},
      {"escapes are decoded", R"({"drive_path":"a\u0026b \ud83d\ude00 \/"})",
       [](const CacheData& r) { EXPECT_EQ(r.DrivePath, "a&b \U0001F600 /"); }},
      {"64-bit extremes",
       R"({"drive_path":"d","data":{"path":"d","size":-9223372036854775808,"children":[{"path":)" +
           Quoted(platform::JoinPath("d", "e")) + R"(,"size":9223372036854775807}]}})",
       [](const CacheData& r) {
         EXPECT_EQ(r.Data->Size, INT64_MIN);
         EXPECT_EQ(r.Data->Children[0]->Size, INT64_MAX);
       }},
      {"megabytes of whitespace", std::string(4 << 20, ' ') + "{\"drive_path\":\"w\"}",
       [](const CacheData& r) { EXPECT_EQ(r.DrivePath, "w"); }},
      {"256 levels of directories", Nested(256),
       [](const CacheData& r) {
         // Counts the root as the first level, then follows the only child down. 256 is the
         // deepest chain accepted; the row with 257 levels must fail.
         int levels = 1;
         for (const DirInfo* n = r.Data.get(); !n->Children.empty(); n = n->Children[0].get()) ++levels;
         EXPECT_EQ(levels, 256);
       }},
      {"data null", R"({"data":null})", noTree},

      {"size as text", R"({"data":{"size":"12"}})", nullptr, "offset 20: \"size\" holds a value of the wrong kind"},
      {"size with a fraction", R"({"data":{"size":1.5}})", nullptr, "\"size\" is not an integer within 64 bits"},
      {"size with an exponent", R"({"data":{"size":1e3}})", nullptr, "not an integer within 64 bits"},
      {"size past 64 bits", R"({"data":{"size":9223372036854775808}})", nullptr, "not an integer within 64 bits"},
      {"size far past 64 bits", R"({"data":{"size":)" + std::string(100000, '9') + "}}", nullptr, "offset"},
      {"size as a boolean", R"({"data":{"size":true}})", nullptr, "wrong kind"},
      {"on_disk negative", R"({"data":{"on_disk":-1}})", nullptr, "\"on_disk\" is negative"},
      {"on_disk with a fraction", R"({"data":{"on_disk":0.5}})", nullptr,
       "\"on_disk\" is not an integer within 64 bits"},
      {"on_disk as text", R"({"data":{"on_disk":"4096"}})", nullptr, "\"on_disk\" holds a value of the wrong kind"},
      {"timestamp as a number", R"({"timestamp":5})", nullptr, "\"timestamp\" holds a value of the wrong kind"},
      {"timestamp not RFC 3339", R"({"timestamp":"yesterday"})", nullptr, "not an RFC 3339 time"},
      {"timestamp on no real day", R"({"timestamp":"2026-02-30T00:00:00Z"})", nullptr, "not an RFC 3339 time"},
      {"path as a number", R"({"data":{"path":5}})", nullptr, "\"path\" holds a value of the wrong kind"},
      {"drive path as an object", R"({"drive_path":{}})", nullptr, "wrong kind"},
      {"children as an object", R"({"data":{"children":{}}})", nullptr, "\"children\" holds a value of the wrong kind"},
      {"a child that is a number", R"({"data":{"children":[1]}})", nullptr, "element is not an object"},
      {"a child that is null", R"({"data":{"children":[null]}})", nullptr, "element is not an object"},
      {"data as an array", R"({"data":[]})", nullptr, "\"data\" holds a value of the wrong kind"},
      {"a root without a path", R"({"data":{}})", nullptr, "offset 11: the root directory has no path"},
      {"an array document", "[]", nullptr, "invalid cache file at offset 0: the file does not hold a JSON object"},
      {"a text document", "\"x\"", nullptr, "does not hold a JSON object"},
      {"an empty file", "", nullptr, "offset 0"},
      {"only whitespace", "  \n ", nullptr, "offset"},
      {"a NUL escape in a path", R"({"data":{"path":"C:\\a\u0000b"}})", nullptr, "\"path\" holds a NUL character"},
      {"a NUL byte in a string", std::string("{\"drive_path\":\"a\0b\"}", 20), nullptr, "offset"},
      {"a NUL byte between members", std::string("{\"drive_path\":\"a\",\0}", 20), nullptr, "offset"},
      {"257 levels of directories", Nested(257), nullptr, "directories nested deeper than 256 levels"},
      {"deep nesting in an unknown member", "{\"x\":" + std::string(1'000'000, '['), nullptr,
       "JSON nested deeper than"},
      {"deep nesting of objects", std::string(1'000'000, '{'), nullptr, "offset"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    auto result = diskanalyzer::DecodeCache(row.json);
    // An empty std::function tests as false, so a row with nullptr for its check is one that must
    // fail, and its error text is then required. A row has to set one of the two.
    if (row.check) {
      ASSERT_TRUE(result.ok()) << result.error().Message();
      row.check(result.value());
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_NE(result.error().Message().find(row.error), std::string::npos) << result.error().Message();
    }
  }
}

TEST(CacheDecoding, ReadsEveryJsonFormInUnknownMembers) {
  const std::string json =
      R"({"u":[-0,0.5,-12.25e-3,1E+2,3e4,18446744073709551616,true,false,null,{},[],[[]],{"a":{"b":[1]}},)"
      R"("\" \\ \/ \b \f \n \r \t \u00e9 \uD83D\uDE00"],"drive_path":"\u0041\u00e9\u20ac\ud83d\ude00\/"})";
  auto result = diskanalyzer::DecodeCache(json);
  ASSERT_TRUE(result.ok()) << result.error().Message();
  EXPECT_EQ(result.value().DrivePath, "A\u00e9\u20ac\U0001F600/");
}

TEST(CacheDecoding, RejectsWhatIsNotJson) {
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"drive_path":"a",})", "expected a member name in quotes"},
      {R"({"x":[1,]})", "expected a value"},
      {R"({"x" 1})", "expected ':' after a member name"},
      {R"({"x":1 "y":2})", "expected ',' or '}' after a member"},
      {R"({"x":[1 2]})", "expected ',' or ']' after an element"},
      {R"({'x':1})", "expected a member name in quotes"},
      {R"({"x":01})", "invalid number"},
      {R"({"x":1.})", "invalid number"},
      {R"({"x":.5})", "expected a value"},
      {R"({"x":+1})", "expected a value"},
      {R"({"x":-})", "invalid number"},
      {R"({"x":1e})", "invalid number"},
      {R"({"x":tru})", "invalid literal"},
      {R"({"x":nul})", "invalid literal"},
      {R"({"x":NaN})", "expected a value"},
      {R"({"x":"\q"})", "invalid escape in a string"},
      {R"({"x":"\u12G4"})", "invalid \\u escape"},
      {R"({"x":"\uDE00"})", "invalid \\u escape"},
      {R"({"x":"\uD83D"})", "invalid \\u escape"},
      {R"({"x":"\uD83D\u0041"})", "invalid \\u escape"},
      {"{\"x\":\"a\tb\"}", "control character in a string"},
      {R"({"x":"abc)", "unexpected end of the file"},
      {R"({"x")", "unexpected end of the file"},
      {"/* comment */{}", "expected a value"},
  };
  for (const auto& row : cases) {
    auto result = diskanalyzer::DecodeCache(row.json);
    ASSERT_FALSE(result.ok()) << row.json;
    EXPECT_NE(result.error().Message().find(row.error), std::string::npos)
        << row.json << ": " << result.error().Message();
  }
}

// A tree to write as JSON: every node 1 byte, paths as given.
struct Node {
  std::string path;
  // A vector may name the type still being declared, which lets a whole tree be written as nested
  // braces in the table below.
  std::vector<Node> children;
};

std::string Json(const Node& node) {
  std::string json = R"({"path":)" + Quoted(node.path) + R"(,"size":1,"children":[)";
  for (const Node& child : node.children) {
    // The opening part ends in '[', so a '}' at the end means that a child has just been written
    // and a comma must come before the next. With no children the list stays [].
    if (json.back() == '}') json += ',';
    json += Json(child);
  }
  return json + "]}";
}

// What the tree names may be deleted, so every path must lie inside the one
// above it: the root is the drive, and each child its parent joined with one name.
TEST(CacheDecoding, EveryPathMustNestInTheOneAboveIt) {
  const auto join = [](std::string_view a, std::string_view b) { return platform::JoinPath(a, b); };
  // Joining "a" and "b" gives three characters, and the middle one is the separator. The rows use
  // it to write paths that joining itself would never produce, such as an empty name or a doubled
  // separator.
  const std::string sep = join("a", "b").substr(1, 1);  // what joining puts between
  const std::string drive = join("C:", "data");
  const std::string a = join(drive, "a"), b = join(drive, "b");
  // The accepted rows come first and have no error text. The refused ones each break a single
  // rule: the root differs from the drive, or a child isn't its parent plus one real name. The
  // name with a backslash depends on the platform: it is one name where the separator is a slash,
  // and two levels where it is a backslash.
  const struct {
    const char* name;
    std::string drive;
    Node root;
    const char* error;  // null when the file is accepted
  } cases[] = {
      {"a valid nested file",
       drive,
       {drive, {{a, {{join(a, "x"), {{join(join(a, "x"), "y"), {}}}}}}, {b, {}}}},
       nullptr},
      {"the root as /", "/", {"/", {{join("/", "home"), {{join(join("/", "home"), "user"), {}}}}}}, nullptr},
      {"the root with a trailing separator", drive + sep, {drive + sep, {{a, {}}}}, nullptr},
      {"the root as a drive letter", "C:\\", {"C:\\", {{join("C:\\", "Users"), {}}}}, nullptr},
      {"names with dots and spaces", drive, {drive, {{join(drive, "..."), {}}, {join(drive, ".a b."), {}}}}, nullptr},
      {"a name holding a backslash",
       drive,
       {drive, {{drive + sep + "a\\b", {}}}},
       sep == "\\" ? "is not a directory of" : nullptr},  // a separator only where it is one

      {"the root is not the drive", drive, {"C:", {}}, "is not the drive"},
      {"the root is below the drive", drive, {a, {}}, "is not the drive"},
      {"/ under /data", "/data", {"/data", {{"/", {}}}}, "is not a directory of"},
      {". under /data", "/data", {"/data", {{".", {}}}}, "is not a directory of"},
      {"/data/../../home under /data", "/data", {"/data", {{"/data/../../home", {}}}}, "is not a directory of"},
      {"a child named .", drive, {drive, {{drive + sep + ".", {}}}}, "is not a directory of"},
      {"a child named ..", drive, {drive, {{drive + sep + "..", {}}}}, "is not a directory of"},
      {"a child climbing out",
       drive,
       {drive, {{drive + sep + ".." + sep + ".." + sep + "home", {}}}},
       "is not a directory of"},
      {"an empty name", drive, {drive, {{drive + sep, {}}}}, "is not a directory of"},
      {"a doubled separator", drive, {drive, {{drive + sep + sep + "a", {}}}}, "is not a directory of"},
      {"a child that is its parent", drive, {drive, {{drive, {}}}}, "is not a directory of"},
      {"a name holding a slash", drive, {drive, {{drive + sep + "a/b", {}}}}, "is not a directory of"},
      {"a grandchild as a child", drive, {drive, {{join(a, "x"), {}}}}, "is not a directory of"},
      {"a grandchild under the wrong parent",
       drive,
       {drive, {{a, {{join(b, "x"), {}}}}, {b, {}}}},
       "is not a directory of"},
      {"a relative child of /", "/", {"/", {{"home", {}}}}, "is not a directory of"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The drive comes from the row and not from the tree, so the two can disagree on purpose.
    const std::string json = R"({"drive_path":)" + Quoted(row.drive) + R"(,"data":)" + Json(row.root) + "}";
    auto result = diskanalyzer::DecodeCache(json);
    if (row.error == nullptr) {
      EXPECT_TRUE(result.ok()) << result.error().Message();
    } else {
      ASSERT_FALSE(result.ok()) << json;
      EXPECT_NE(result.error().Message().find(row.error), std::string::npos) << result.error().Message();
    }
  }
}

TEST(CacheDecoding, GivesTheSameRecordHoweverTheBytesArrive) {
  // The temporary tree lives until the end of the statement, which is long enough because Encode
  // returns a finished string.
  const std::string text = Encode("2026-11-18T03:00:03.25+02:00", "C:\\", OddTree().get());
  // The reference is the decoded tree written out again, not the text itself, because decoding
  // replaces the bytes that weren't UTF-8. Both sides use the same fixed time and an empty drive,
  // so just the trees are compared.
  const std::string whole = Encode("2026-01-01T00:00:00Z", "", diskanalyzer::DecodeCache(text).value().Data.get());
  // Pieces of one byte cut each escape, number and multi-byte character at every possible place.
  // The other sizes shift the cuts around.
  for (std::size_t piece : {1, 2, 3, 7, 64}) {
    std::string_view rest = text;
    auto result = diskanalyzer::ReadCache([&](std::span<char> buffer) -> platform::Result<std::size_t> {
      // Copies the smallest of the buffer, the piece and what is left. Once the text is used up
      // the count is 0, and that is how the reader learns of the end.
      const std::size_t count = rest.copy(buffer.data(), std::min(buffer.size(), piece));
      rest.remove_prefix(count);
      return count;
    });
    ASSERT_TRUE(result.ok()) << piece << ": " << result.error().Message();
    EXPECT_EQ(Encode("2026-01-01T00:00:00Z", "", result.value().Data.get()), whole) << piece;
  }
}

// Cutting a file off at any of these lengths must not pass as a smaller but valid tree.
TEST(CacheDecoding, EveryTruncationOfAFileIsAnError) {
  const std::string text = Encode("2026-11-18T03:00:03.25+02:00", "C:\\", OddTree().get());
  // Without the final "}\n" the object is incomplete; the newline alone is optional.
  for (std::size_t length = 0; length + 2 < text.size(); ++length) {
    EXPECT_FALSE(diskanalyzer::DecodeCache(std::string_view(text).substr(0, length)).ok()) << length;
  }
  EXPECT_TRUE(diskanalyzer::DecodeCache(std::string_view(text).substr(0, text.size() - 1)).ok());
}

TEST(CacheDecoding, ReadErrorsArePassedOn) {
  // The first call delivers one byte of a valid start and the second fails, so the error arrives
  // in the middle of parsing. It must come out word for word, without being reworded as an invalid
  // cache file.
  bool first = true;
  auto result = diskanalyzer::ReadCache([&first](std::span<char> buffer) -> platform::Result<std::size_t> {
    if (!first) return platform::Error("read cache: I/O error");
    first = false;
    buffer[0] = '{';
    return std::size_t{1};
  });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().Message(), "read cache: I/O error");
}

// ---- timestamps ----

struct TimestampCase {
  system_clock::time_point time;
  // Minutes ahead of UTC, negative to the west.
  minutes offset;
  const char* text;
};

TEST(CacheTimestamp, FormatsAndParsesRfc3339) {
  const auto day = sys_days{2026y / 11 / 18};
  // Each row is formatted and then parsed back to the same instant. With -210 minutes, 01:00:03.5
  // moves back 3 h 30 min to 21:30:03.5 on the day before, and with +60 the last half hour of 2026
  // is shown in 2027. Half a second before 1970 must be rounded down to 23:59:59 plus .5, not
  // towards zero. The fraction loses its trailing zeros and disappears when it is zero.
  const TimestampCase cases[] = {
      {At(day, 1h + 3s), 120min, "2026-11-18T03:00:03+02:00"},
      {At(day, 1h + 3s), 0min, "2026-11-18T01:00:03Z"},
      {At(day, 1h + 3s + 500ms), -210min, "2026-11-17T21:30:03.5-03:30"},
      {At(day, 123456789ns), 0min, "2026-11-18T00:00:00.123456789Z"},
      {At(day, 1ns), 0min, "2026-11-18T00:00:00.000000001Z"},
      {At(sys_days{2026y / 12 / 31}, 23h + 30min), 60min, "2027-01-01T00:30:00+01:00"},
      {At(sys_days{1970y / 1 / 1}, -500ms), 0min, "1969-12-31T23:59:59.5Z"},
      {At(sys_days{2024y / 2 / 29}, 12h), 345min, "2024-02-29T17:45:00+05:45"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(diskanalyzer::FormatTimestamp(row.time, row.offset), row.text);
    EXPECT_EQ(diskanalyzer::ParseTimestamp(row.text), row.time) << row.text;
  }
  // An offset with seconds shows whole minutes, and the clock agrees with it.
  EXPECT_EQ(diskanalyzer::FormatTimestamp(At(day, 0s), 3601s), "2026-11-18T01:00:00+01:00");
  // Digits past nanoseconds are dropped.
  EXPECT_EQ(diskanalyzer::ParseTimestamp("2026-11-18T00:00:00.1234567899Z"), At(day, 123456789ns));
}

TEST(CacheTimestamp, RejectsWhatIsNotRfc3339) {
  // Each text has one flaw. Second 60 is refused although RFC 3339 allows it for leap seconds. The
  // year 9999 is well formed, but it lies past 2262, where a 64-bit count of nanoseconds since
  // 1970 ends. The trailing space shows that the whole text has to match.
  for (const char* text :
       {"", "2026-11-18 03:00:03Z", "2026-11-18T03:00:03", "2026-13-01T00:00:00Z", "2026-11-18T24:00:00Z",
        "2026-11-18T03:60:00Z", "2026-11-18T03:00:60Z", "2026-11-18T03:00:03+2:00", "2026-11-18T03:00:03+24:00",
        "2026-11-18T03:00:03.Z", "2026-11-18T03:00:03Zx", "26-11-18T03:00:03Z", "9999-01-01T00:00:00Z",
        "2026-11-18T03:00:03+02:00 "}) {
    EXPECT_FALSE(diskanalyzer::ParseTimestamp(text).has_value()) << text;
  }
}

// ---- age and validity ----

TEST(CacheAge, TextsAndValidity) {
  // A fixed present, passed to both functions, keeps the limits exact however long the test takes.
  const auto now = At(sys_days{2026y / 11 / 18}, 12h);
  // Ages are rounded down: 119 s is still "1 minute ago" and 172799 s still "1 day ago". A
  // negative age is a timestamp in the future, as a clock set back would give. Up to 300 s of that
  // is accepted and 301 s is not, while the text stays "just now". At the other end a record stops
  // being valid at exactly 86400 s.
  const struct {
    seconds age;
    const char* text;
    bool valid;
  } cases[] = {
      {-3600s, "just now", false},     {-301s, "just now", false},
      {-300s, "just now", true},       {0s, "just now", true},
      {59s, "just now", true},         {60s, "1 minute ago", true},
      {119s, "1 minute ago", true},    {120s, "2 minutes ago", true},
      {3599s, "59 minutes ago", true}, {3600s, "1 hour ago", true},
      {7200s, "2 hours ago", true},    {86399s, "23 hours ago", true},
      {86400s, "1 day ago", false},    {172799s, "1 day ago", false},
      {172800s, "2 days ago", false},  {3650 * 86400s, "3650 days ago", false},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(diskanalyzer::FormatCacheAge(now - row.age, now), row.text) << row.age.count();
    CacheData record;
    record.Timestamp = now - row.age;
    EXPECT_EQ(diskanalyzer::IsCacheValid(record, now), row.valid) << row.age.count();
  }
  CacheData almostDay;
  almostDay.Timestamp = now - 23h - 59min;
  EXPECT_TRUE(diskanalyzer::IsCacheValid(almostDay, now));
  // One nanosecond short of a day is still valid, so the age must be compared in full and not
  // after rounding to seconds.
  almostDay.Timestamp = now - 24h + 1ns;
  EXPECT_TRUE(diskanalyzer::IsCacheValid(almostDay, now));
}

// ---- files in the home directory ----

// Points the home directory at a fresh folder for one test. USERPROFILE
// names it on every platform; the HOME fallback has its own test.
class CacheFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both variables are saved although just one is changed here, because the test for a missing
    // home clears HOME as well.
    savedProfile_ = platform::GetEnvironment("USERPROFILE");
    savedHome_ = platform::GetEnvironment("HOME");
    platform::SetEnvironment("USERPROFILE", home_.path());
  }
  void TearDown() override {
    // A variable that wasn't set is handed back as an empty text. With both variables empty the
    // cache files go to the temporary directory, as the path test shows.
    platform::SetEnvironment("USERPROFILE", savedProfile_.value_or(""));
    platform::SetEnvironment("HOME", savedHome_.value_or(""));
  }
  // Each test gets its own directory. It is created before SetUp runs and destroyed after
  // TearDown, so the environment no longer names it when it goes away.
  testsupport::TempDir home_;

 private:
  std::optional<std::string> savedProfile_, savedHome_;
};

TEST_F(CacheFiles, PathsPerDrive) {
  const std::string dir = home_ / ".tarnwick";
  const auto in = [](const std::string& directory, const char* name) { return platform::JoinPath(directory, name); };
  // In the file name ":\" turns into one underscore and each slash into one, while spaces stay.
  // Different drives can therefore share a name, and a later test covers that.
  EXPECT_EQ(diskanalyzer::GetCachePath("C:\\").value(), in(dir, "disk_cache_C_.json"));
  EXPECT_EQ(diskanalyzer::GetCachePath("D:\\").value(), in(dir, "disk_cache_D_.json"));
  EXPECT_EQ(diskanalyzer::GetCachePath("/").value(), in(dir, "disk_cache__.json"));
  EXPECT_EQ(diskanalyzer::GetCachePath("/mnt/my data").value(), in(dir, "disk_cache__mnt_my data.json"));
  // Asking for a path is enough to create the directory; nothing has been saved at this point.
  EXPECT_TRUE(fs::is_directory(testsupport::FromUtf8(dir)));

  // With no home at all the files lie in the user's own directory in the temporary directory.
  platform::SetEnvironment("USERPROFILE", "");
  platform::SetEnvironment("HOME", "");
  const auto own = platform::UserTempDirectory("tarnwick");
  ASSERT_TRUE(own.ok()) << own.error().Message();
  // Checks just the beginning, since the rest of the directory's name isn't fixed here.
  EXPECT_EQ(own.value().rfind(platform::JoinPath(platform::TempDirectory(), "tarnwick"), 0), 0u);
  EXPECT_EQ(diskanalyzer::GetCachePath("C:\\").value(), in(own.value(), "disk_cache_C_.json"));
}

TEST_F(CacheFiles, FirstLoadFailsAndCreatesTheDirectoryThenSaveAndLoadRoundTrip) {
  // Nothing has been saved for this drive, and the caller must be able to tell that from a damaged
  // file, hence the check for "not found".
  auto missing = diskanalyzer::LoadCache("D:\\");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().IsNotFound());
  EXPECT_TRUE(fs::is_directory(testsupport::FromUtf8(home_ / ".tarnwick")));

  DirInfo root;
  root.Path = "D:\\";
  root.Size = 400;
  // The child path has to be joined by the platform's rule, or the load below would refuse the
  // file.
  const std::string child = platform::JoinPath("D:\\", "temp22");
  AddChild(root, child, 400);
  // The saved time must lie between the two clock readings. That holds only if the file keeps the
  // clock's full precision: a time cut to whole seconds would usually fall before the first
  // reading.
  const auto before = system_clock::now();
  ASSERT_FALSE(diskanalyzer::SaveCache("D:\\", &root).has_value());
  const auto after = system_clock::now();

  auto loaded = diskanalyzer::LoadCache("D:\\");
  ASSERT_TRUE(loaded.ok()) << loaded.error().Message();
  const CacheData& record = loaded.value();
  EXPECT_GE(record.Timestamp, before);
  EXPECT_LE(record.Timestamp, after);
  EXPECT_EQ(record.DrivePath, "D:\\");
  ASSERT_NE(record.Data, nullptr);
  EXPECT_EQ(record.Data->Size, 400);
  ASSERT_EQ(record.Data->Children.size(), 1u);
  EXPECT_EQ(record.Data->Children[0]->Path, child);
  EXPECT_TRUE(diskanalyzer::IsCacheValid(record));
  EXPECT_EQ(diskanalyzer::FormatCacheAge(record.Timestamp), "just now");

  // The file's text apart from the timestamp line is fixed.
  const std::string text = ReadText(diskanalyzer::GetCachePath("D:\\").value());
  // Skips the opening brace and the timestamp line, which changes with each run. The nodes never
  // had their space on disk set, so no "on_disk" line may appear in the text.
  const auto line = text.find("  \"drive_path\"");
  EXPECT_EQ(text.substr(line),
            "  \"drive_path\": \"D:\\\\\",\n  \"data\": {\n    \"path\": \"D:\\\\\",\n"
            "    \"size\": 400,\n    \"children\": [\n      {\n"
            "        \"path\": " +
                Quoted(child) +
                ",\n        \"size\": 400,\n"
                "        \"children\": []\n      }\n    ]\n  }\n}\n");
}

// "/a/b" and "/a_b" share a file name; each must see its own tree only.
TEST_F(CacheFiles, AFileOfAnotherDriveDoesNotLoad) {
  DirInfo root;
  // Must equal the drive given to SaveCache, because a file whose root isn't its drive doesn't
  // load.
  root.Path = "/a/b";
  // Confirms the premise. If the two names ever differed, the load below would fail for lack of a
  // file and prove nothing.
  ASSERT_EQ(diskanalyzer::GetCachePath("/a/b").value(), diskanalyzer::GetCachePath("/a_b").value());
  ASSERT_FALSE(diskanalyzer::SaveCache("/a/b", &root).has_value());
  EXPECT_TRUE(diskanalyzer::LoadCache("/a/b").ok());
  auto other = diskanalyzer::LoadCache("/a_b");
  ASSERT_FALSE(other.ok());
  EXPECT_NE(other.error().Message().find("holds drive /a/b, not /a_b"), std::string::npos) << other.error().Message();
}

TEST_F(CacheFiles, CutOffFileDoesNotLoad) {
  DirInfo root;
  root.Path = "E:\\";
  root.Size = 5;
  ASSERT_FALSE(diskanalyzer::SaveCache("E:\\", &root).has_value());
  const std::string path = diskanalyzer::GetCachePath("E:\\").value();
  // Half of the text can't hold the closing braces, so the load has to fail instead of returning
  // part of the tree.
  fs::resize_file(testsupport::FromUtf8(path), fs::file_size(testsupport::FromUtf8(path)) / 2);
  EXPECT_FALSE(diskanalyzer::LoadCache("E:\\").ok());
}

TEST_F(CacheFiles, UnwritableCacheDirectoryGivesTheOpenError) {
  // Has to happen before anything asks for a cache path, since that would create the directory
  // under this name. With a plain file in its place the cache file can't be opened, and the error
  // must name the cache file.
  home_.WriteFile(".tarnwick", "a file where the directory should be");
  DirInfo root;
  auto error = diskanalyzer::SaveCache("C:\\", &root);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->Message().find("disk_cache_C_.json"), std::string::npos) << error->Message();
}

}  // namespace
