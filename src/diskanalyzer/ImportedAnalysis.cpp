/*
 * Turns a JSON disk-usage export, event by event, into a directory tree, file statistics and lists
 * of unread and excluded paths. json::Read drives ExportHandler: the top of kinds_ decides what an
 * event means, and topIndex_ counts the finished elements of the outer array. An entry's fields
 * gather in entry_ until EndObject assigns them to dirs_.back(), and EndArray folds a finished
 * directory into its parent, so sizes add up from the leaves to the root. An event that returns
 * false stops the reading, with the reason in problem.
 */
#include "diskanalyzer/ImportedAnalysis.h"

#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "diskanalyzer/JsonReader.h"
#include "platform/AtomicFile.h"
#include "platform/DirectoryReader.h"

namespace diskanalyzer {
namespace {

// Keeps a name from reaching outside its directory once joined to a path: "a/b" and ".." are
// refused, and 4096 bytes is the longest accepted.
bool isOnePathElement(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos && name.size() <= kMaxImportNameBytes;
}

// Reader events of an export: [major, minor, {metadata}, directory], where a
// directory is an array of its own entry (an object) followed by its files
// (objects) and subdirectories (arrays).
class ExportHandler {
 public:
  std::string problem;
  ImportedAnalysis result;

  bool StartArray() {
    if (kinds_.empty()) return push(Kind::Top);
    switch (kinds_.back()) {
      case Kind::Top:
        if (topIndex_ != 3) return refuse("expected the directory tree as the fourth element");
        return startDirectory();
      case Kind::Directory:
        if (!dirs_.back().hasEntry) return refuse("a directory must begin with its own entry");
        if (dirs_.size() >= kMaxImportDepth) return refuse("directories nested too deep");
        return startDirectory();
      default: return skipInto();
    }
  }

  bool StartObject() {
    if (kinds_.empty()) return refuse("not an ncdu or gdu export");
    switch (kinds_.back()) {
      case Kind::Top:
        if (topIndex_ != 2) return refuse("expected the metadata as the third element");
        return push(Kind::Metadata);
      // A fresh Entry keeps the sizes and flags of the previous object from leaking into one that
      // omits them: no asize then means 0.
      case Kind::Directory: entry_ = Entry{}; return push(Kind::Entry);
      default: return skipInto();
    }
  }

  bool Key(std::string_view key) {
    key_.assign(key);
    return true;
  }

  bool String(std::string_view value) {
    if (kinds_.empty()) return refuse("not an ncdu or gdu export");
    switch (kinds_.back()) {
      case Kind::Entry:
        if (key_ == "name") {
          // The root's name is a whole path, so it may take 8 * 4096 = 32768 bytes; the test picks
          // it out as the one open directory that still lacks its entry.
          if (value.size() >
              (dirs_.size() == 1 && !dirs_.back().hasEntry ? 8 * kMaxImportNameBytes : kMaxImportNameBytes)) {
            return refuse("a name too long");
          }
          entry_.name.assign(value);
          entry_.named = true;
        } else if (key_ == "excluded") {
          entry_.excluded.assign(value.substr(0, 32));
        }
        return true;
      case Kind::Metadata:
        if (key_ == "progname") program_.assign(value.substr(0, 64));
        if (key_ == "progver") version_.assign(value.substr(0, 64));
        return true;
      case Kind::Skip: return true;
      default: return refuse("unexpected text");
    }
  }

  bool Number(std::optional<std::int64_t> value) {
    if (kinds_.empty()) return refuse("not an ncdu or gdu export");
    switch (kinds_.back()) {
      case Kind::Top:
        // An empty value, as the reader gives for 1.0, differs from 1 as well and is refused. The
        // second element may be any number.
        if (topIndex_ == 0 && value != 1) return refuse("not version 1 of the export format");
        if (topIndex_ > 1) return refuse("unexpected number");
        ++topIndex_;
        return true;
      case Kind::Entry:
        if (key_ == "asize" || key_ == "dsize") {
          // The reader gives no value for a fraction, an exponent or a number beyond 64 bits, so
          // 1.5 and 1e3 are refused here along with -1.
          if (!value || *value < 0) return refuse("a size that is not a whole number of bytes");
          (key_ == "asize" ? entry_.size : entry_.diskSize) = *value;
        } else if (key_ == "mtime" && value) {
          entry_.modified = *value;
        }
        return true;
      case Kind::Metadata:
        if (key_ == "timestamp" && value && *value >= 0 && *value < (std::int64_t{1} << 40)) {
          result.Timestamp = std::chrono::system_clock::time_point(std::chrono::seconds(*value));
        }
        return true;
      case Kind::Skip: return true;
      default: return refuse("unexpected number");
    }
  }

  bool Bool(bool value) {
    if (kinds_.empty()) return refuse("not an ncdu or gdu export");
    // The stored flag takes effect in nameDirectory, so it counts for a directory's own entry and
    // not for a file's.
    if (kinds_.back() == Kind::Entry && key_ == "read_error") entry_.readError = value;
    return kinds_.back() == Kind::Entry || kinds_.back() == Kind::Metadata || kinds_.back() == Kind::Skip ||
           refuse("unexpected true or false");
  }

  bool Null() {
    if (kinds_.empty()) return refuse("not an ncdu or gdu export");
    return kinds_.back() == Kind::Entry || kinds_.back() == Kind::Metadata || kinds_.back() == Kind::Skip ||
           refuse("unexpected null");
  }

  bool EndObject() {
    const Kind kind = kinds_.back();
    kinds_.pop_back();
    if (kind == Kind::Skip) return true;
    if (kind == Kind::Metadata) {
      // Moves topIndex_ from 2 to 3, which lets the tree begin; program_ is therefore settled
      // before nameDirectory compares it.
      ++topIndex_;
      result.Program = version_.empty() ? program_ : program_ + " " + version_;
      return true;
    }
    if (!entry_.named) return refuse("an entry without a name");
    auto& dir = dirs_.back();
    if (!dir.hasEntry) return nameDirectory();
    if (!isOnePathElement(entry_.name)) return refuse("a name that is not one path element");
    // Subdirectories put their names into the same set, so a file and a directory of one name
    // clash too.
    if (!dir.names.insert(entry_.name).second) return refuse("a name repeated in its directory");
    if (!entry_.excluded.empty()) result.Excluded.push_back(childPath(dir, entry_.name) + " (" + entry_.excluded + ")");
    // The builtin returns true when the sum does not fit, so a huge asize stops the import instead
    // of wrapping the total.
    if (__builtin_add_overflow(dir.node->Size, entry_.size, &dir.node->Size)) return refuse("sizes that overflow");
    if (entry_.excluded.empty())
      dir.files.Add(entry_.name, platform::EntryType::File, true, entry_.size, entry_.modified);
    return true;
  }

  bool EndArray() {
    const Kind kind = kinds_.back();
    kinds_.pop_back();
    if (kind == Kind::Skip) return true;
    if (kind == Kind::Top) {
      if (topIndex_ != 4) return refuse("an export ends after its directory tree");
      return true;
    }
    auto dir = std::move(dirs_.back());
    dirs_.pop_back();
    if (!dir.hasEntry) return refuse("a directory must begin with its own entry");
    // Must come before the return for empty directories below, so that a directory holding nothing
    // but zero-byte files still has them in the statistics.
    result.Statistics.AddListing(dir.node->Path + "/", dir.files);
    if (dirs_.empty()) {
      result.Root = std::move(dir.node);
      ++topIndex_;
      return true;
    }
    auto& parent = dirs_.back();
    // A subtree of 0 bytes is dropped from the tree, its node freed with dir; the root is kept
    // even at 0.
    if (dir.node->Size == 0) return true;
    if (__builtin_add_overflow(parent.node->Size, dir.node->Size, &parent.node->Size)) {
      return refuse("sizes that overflow");
    }
    // The raw pointer stays valid because the node lives on the heap: growing dirs_ or moving the
    // unique_ptr leaves its address unchanged.
    dir.node->Parent = parent.node.get();
    parent.node->Children.push_back(std::move(dir.node));
    return true;
  }

 private:
  enum class Kind { Top, Metadata, Directory, Entry, Skip };
  struct Entry {
    std::string name;
    bool named = false;
    std::int64_t size = 0, diskSize = 0, modified = 0;
    bool readError = false;
    std::string excluded;
  };
  struct OpenDirectory {
    std::unique_ptr<DirInfo> node;
    bool hasEntry = false;
    std::unordered_set<std::string> names;
    platform::DirectoryListing files;
  };

  bool push(Kind kind) {
    kinds_.push_back(kind);
    return true;
  }
  bool skipInto() {
    // Extensions nest values in an entry; no export nests them deep.
    if (kinds_.size() > kMaxImportDepth * 2 + 64) return refuse("values nested too deep");
    return push(Kind::Skip);
  }
  bool startDirectory() {
    dirs_.push_back(OpenDirectory{std::make_unique<DirInfo>(), false, {}, {}});
    return push(Kind::Directory);
  }
  bool refuse(const char* why) {
    problem = why;
    return false;
  }
  static std::string childPath(const OpenDirectory& dir, std::string_view name) {
    const std::string& path = dir.node->Path;
    // A root of "/" gives "/a" rather than "//a"; "/home" gives "/home/a".
    return path + (path.ends_with('/') ? "" : "/") + std::string(name);
  }
  // The directory's own entry, its first element.
  bool nameDirectory() {
    auto& dir = dirs_.back();
    dir.hasEntry = true;
    if (dirs_.size() == 1) {
      if (entry_.name.empty() || entry_.name.find('\0') != std::string::npos) return refuse("an empty root name");
      dir.node->Path = entry_.name;
    } else {
      auto& parent = dirs_[dirs_.size() - 2];
      if (!isOnePathElement(entry_.name)) return refuse("a name that is not one path element");
      if (!parent.names.insert(entry_.name).second) return refuse("a name repeated in its directory");
      dir.node->Path = childPath(parent, entry_.name);
    }
    // This program's own exports keep no files: a directory's own entry holds
    // the bytes of the files directly in it.
    if (program_ == "tarnwick") dir.node->Size = entry_.size;
    if (entry_.readError) result.ReadErrors.push_back(dir.node->Path);
    if (!entry_.excluded.empty()) result.Excluded.push_back(dir.node->Path + " (" + entry_.excluded + ")");
    return true;
  }

  std::vector<Kind> kinds_;
  std::vector<OpenDirectory> dirs_;
  Entry entry_;
  std::string key_;
  std::string program_, version_;
  int topIndex_ = 0;
};

}  // namespace

platform::Result<ImportedAnalysis> ReadExport(const ChunkSource& source) {
  ExportHandler handler;
  if (auto error = json::Read(source, handler, "export")) return *error;
  if (!handler.result.Root) return platform::Error("invalid export: no directory tree");
  // Said as this program's own analysis says what it could not read.
  UnreadableDirectories unreadable;
  for (const std::string& path : handler.result.ReadErrors) {
    unreadable.Add(path, path + ": could not be read on the exporting machine");
  }
  handler.result.Statistics.Unreadable = unreadable.Summarize();
  // The result owns the tree through a unique_ptr and so cannot be copied; a member is not moved
  // implicitly on return.
  return std::move(handler.result);
}

platform::Result<ImportedAnalysis> ImportExportFile(const std::string& file) {
  std::optional<platform::Result<ImportedAnalysis>> imported;
  auto error =
      platform::ReadRegularFile(file, [&](const platform::FileReader& read) { imported.emplace(ReadExport(read)); });
  // A file error wins over whatever ReadExport made of the bytes it got.
  if (error) return *std::move(error);
  return *std::move(imported);
}

}  // namespace diskanalyzer
