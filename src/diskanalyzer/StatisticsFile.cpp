/*
 * Turns a drive's largest files and its totals per type into JSON and back. Saving first picks
 * what fits a budget of bytes and then streams it out, so nothing has to be taken back once
 * writing has begun. Loading runs the other way: the JSON reader sends its events to a handler,
 * which fills plain lists, checks them as objects close, and hands them over as statistics when
 * the whole record has been accepted. Both ways share the format number, the cap on types and the
 * default size limit.
 */
#include "diskanalyzer/StatisticsFile.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "diskanalyzer/JsonReader.h"
#include "diskanalyzer/JsonWriter.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace diskanalyzer {
namespace {

// Deepest nesting of unknown members read; keeps the reader's stack small.
constexpr int kMaxNesting = 64;

// Starts a member of an object whose members are at `level`.
void key(JsonWriter& out, std::size_t level, std::string_view name, bool first = false) {
  out.Text(first ? "\n" : ",\n");
  out.Indent(level);
  out.Text("\"");
  out.Text(name);
  out.Text("\": ");
}

// A list of objects at `level`, each written by `writeMembers(item, level + 2)`;
// "[]" when there are none.
template <typename Items, typename WriteMembers>
void list(JsonWriter& out, const Items& items, std::size_t level, const WriteMembers& writeMembers) {
  // For a list at level 1 the braces stand at level 2, the members at level 3, and the closing
  // bracket at level 1 again.
  out.Text("[");
  for (bool first = true; const auto& item : items) {
    out.Text(first ? "\n" : ",\n");
    out.Indent(level + 1);
    out.Text("{");
    writeMembers(item, level + 2);
    out.Text("\n");
    out.Indent(level + 1);
    out.Text("}");
    first = false;
  }
  if (!items.empty()) {
    out.Text("\n");
    out.Indent(level);
  }
  out.Text("]");
}

// The bytes a file may take, spent element by element on the most each can
// take written out: every byte of its text escaped as six, and room for its
// keys, figures and indentation. What would go beyond is left out.
class SizeBudget {
 public:
  explicit SizeBudget(std::size_t bytes) : left_(bytes) {}
  // A text of 100 bytes costs 100 * 6 + 256 = 856. With 2000 left, two of them are taken and leave
  // 288; a third is refused and spends nothing, so a text of 5 bytes, at 286, still fits after it.
  bool Take(std::size_t textBytes) {
    const std::size_t most = textBytes * 6 + kMostBesideText;
    if (most > left_) return false;
    left_ -= most;
    return true;
  }

 private:
  // Must not fall below what the largest element takes besides its text, so a key added in
  // writeStatistics has to fit in here as well.
  static constexpr std::size_t kMostBesideText = 256;
  std::size_t left_;
};

// A path that nothing could open is of no use to show, and may be long
// beyond any bound (a walk goes deeper than the system's paths reach).
bool keeps(SizeBudget& budget, const std::string& path) {
  return platform::IsOpenablePathLength(path) && budget.Take(path.size());
}

struct WrittenType {
  TypeTotal total;
  std::vector<DirectoryShare> directories;
};

void writeStatistics(JsonWriter& out, std::string_view drivePath, std::string_view analysis,
                     const FileStatistics& statistics, std::size_t maxFileSize) {
  // The drive path and the token are charged before any element, and the files before the types,
  // so when room runs short it is the types that miss out first.
  SizeBudget budget(maxFileSize);
  (void)budget.Take(drivePath.size() + analysis.size());
  std::vector<LargeFile> files;
  for (auto& file : statistics.Largest.Sorted()) {
    if (keeps(budget, file.Path)) files.push_back(std::move(file));
  }
  // Largest first, so that those left out for room are the smallest.
  std::vector<WrittenType> types;
  for (auto& total : statistics.Types.LargestFirst()) {
    // Ends the loop at the first type without room, where a file or directory without room is
    // merely skipped: the types kept are then an unbroken run from the largest down. A type keeps
    // its place even if none of its directories fit.
    if (types.size() == kMaxSavedTypes || !budget.Take(total.Extension.size())) break;
    std::vector<DirectoryShare> directories;
    for (auto& share : statistics.Types.DirectoriesOf(total.Extension)) {
      if (keeps(budget, share.Path)) directories.push_back(std::move(share));
    }
    // `total` is moved from here and not earlier, because the loop above looks the directories up
    // by its extension.
    types.push_back({std::move(total), std::move(directories)});
  }

  out.Text("{");
  key(out, 1, "format", true);
  out.Integer(kStatisticsFormat);
  key(out, 1, "drive_path");
  out.String(drivePath);
  key(out, 1, "analysis");
  out.String(analysis);
  key(out, 1, "largest_files");
  list(out, files, 1, [&out](const LargeFile& file, std::size_t level) {
    key(out, level, "path", true);
    out.String(file.Path);
    key(out, level, "size");
    out.Integer(file.Size);
    key(out, level, "modified");
    out.Integer(file.Modified);
  });
  key(out, 1, "types");
  list(out, types, 1, [&](const WrittenType& type, std::size_t level) {
    key(out, level, "extension", true);
    out.String(type.total.Extension);
    key(out, level, "bytes");
    out.Integer(type.total.Bytes);
    key(out, level, "files");
    out.Integer(type.total.Files);
    key(out, level, "directories");
    list(out, type.directories, level, [&out](const DirectoryShare& share, std::size_t inner) {
      key(out, inner, "path", true);
      out.String(share.Path);
      key(out, inner, "bytes");
      out.Integer(share.Size);
    });
  });
  out.Text("\n}\n");
}

// The path `path` names a place below the drive whose paths, as joined with a
// name, begin with `drivePrefix`: it goes on after the prefix, and it is
// clean, so no ".." leads back out.
bool liesBelow(std::string_view path, std::string_view drivePrefix) {
  // With the prefix "/data/", "/data/a" passes; "/data/" itself is too short, and "/data/../etc"
  // begins right but is not what CleanPath makes of it.
  return path.size() > drivePrefix.size() && path.starts_with(drivePrefix) && platform::CleanPath(path) == path;
}

struct SavedType {
  TypeTotal total;
  std::vector<DirectoryShare> directories;
};

// Builds the record from the reader's events. Every event checks the kind of
// value its place expects; a wrong one stops the reader with a message.
class StatisticsHandler {
 public:
  std::string problem;  // why the handler stopped the reader

  // A null leaves a known member as it was, so a null `analysis` stays empty and a null list adds
  // nothing. A record whose only `drive_path` is null passes here and is refused when it closes.
  // In a list, or in place of the record, null is an error.
  bool Null() {
    const Field field = pending();
    return field == Field::Element || field == Field::Top ? fail(wrongKind()) : valueDone();
  }
  bool Bool(bool) { return scalar(); }

  bool Number(std::optional<std::int64_t> value) {
    const Field field = pending();
    std::int64_t* target = nullptr;
    bool mayBeNegative = false;
    switch (field) {
      case Field::Ignored: return true;
      case Field::Format: target = &format_; break;
      case Field::Size: target = &files_.back().Size; break;
      case Field::Modified:
        target = &files_.back().Modified;
        mayBeNegative = true;
        break;
      case Field::Bytes:
        // Types and directories both have a `bytes` member; the innermost open object tells whose
        // this is. The element being read is the last of its list, as StartObject appended it.
        target =
            contexts_.back() == Context::Type ? &types_.back().total.Bytes : &types_.back().directories.back().Size;
        break;
      case Field::Files: target = &types_.back().total.Files; break;
      default: return fail(wrongKind());
    }
    if (!value) return fail(quoted(fieldName()) + " is not an integer within 64 bits");
    if (*value < 0 && !mayBeNegative) return fail(quoted(fieldName()) + " is negative");
    *target = *value;
    return valueDone();
  }

  bool String(std::string_view value) {
    std::string* target = nullptr;
    switch (pending()) {
      case Field::Ignored: return true;
      case Field::DrivePath: target = &drivePath_; break;
      case Field::Analysis: target = &analysis_; break;
      case Field::Path:
        target = contexts_.back() == Context::File ? &files_.back().Path : &types_.back().directories.back().Path;
        break;
      case Field::Extension:
        // "gz" passes; "tar.gz" has a dot, "a/b" is more than one path element and "JPG" has
        // capitals. Capitals are looked for in ASCII alone.
        if (value.find('.') != std::string_view::npos || platform::LastPathElement(value) != value ||
            std::any_of(value.begin(), value.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
          return fail("\"" + std::string(value) + "\" is not a lower-case extension");
        }
        target = &types_.back().total.Extension;
        break;
      default: return fail(wrongKind());
    }
    // The system's calls end a path at a NUL, so one inside would make it name another place than
    // the text says.
    if (value.find('\0') != std::string_view::npos) return fail(quoted(fieldName()) + " holds a NUL character");
    target->assign(value);
    return valueDone();
  }

  bool Key(std::string_view key) {
    // A name that means nothing in the open object stays Ignored, and its value is then skipped
    // with all that lies in it, so a file with additional members can still be read. Names count
    // by context: `path` is known in a file or a directory, not in the record or a type.
    key_ = Field::Ignored;
    const auto is = [&key](const char* name) { return key == name; };
    switch (contexts_.back()) {
      case Context::Record:
        if (is("format")) key_ = Field::Format;
        if (is("drive_path")) key_ = Field::DrivePath;
        if (is("analysis")) key_ = Field::Analysis;
        if (is("largest_files")) key_ = Field::LargestFiles;
        if (is("types")) key_ = Field::Types;
        break;
      case Context::File:
        if (is("path")) key_ = Field::Path;
        if (is("size")) key_ = Field::Size;
        if (is("modified")) key_ = Field::Modified;
        break;
      case Context::Type:
        if (is("extension")) key_ = Field::Extension;
        if (is("bytes")) key_ = Field::Bytes;
        if (is("files")) key_ = Field::Files;
        if (is("directories")) key_ = Field::Directories;
        break;
      case Context::Directory:
        if (is("path")) key_ = Field::Path;
        if (is("bytes")) key_ = Field::Bytes;
        break;
      default: break;
    }
    return true;
  }

  bool StartObject() {
    // The record's own deepest place is five levels down (record, types, type, directories,
    // directory), so this limit is met inside unknown members.
    if (static_cast<int>(contexts_.size()) >= kMaxNesting) return fail("JSON nested too deep");
    Context context;
    switch (pending()) {
      case Field::Top: context = Context::Record; break;
      case Field::Ignored: context = Context::Ignored; break;
      case Field::Element:
        // Appends while the list is still the innermost context, which is how addElement knows
        // where to; the members that follow then fill the new last element.
        if (!addElement()) return false;
        context = elementOf(contexts_.back());
        break;
      default: return fail(wrongKind());
    }
    contexts_.push_back(context);
    return true;
  }

  bool EndObject() {
    // These checks wait for the closing brace, as an object's members come in any order. They look
    // at the innermost context, so leave() has to come after them.
    if (contexts_.back() == Context::Record && !recordIsComplete()) return false;
    if (contexts_.back() == Context::Type && !mergeRepeatedType()) return false;
    // Paths that differ only in bytes that are not UTF-8 are written alike too.
    if (contexts_.back() == Context::File && !filePaths_.insert(files_.back().Path).second) files_.pop_back();
    return leave();
  }

  bool StartArray() {
    if (static_cast<int>(contexts_.size()) >= kMaxNesting) return fail("JSON nested too deep");
    Context context;
    switch (pending()) {
      case Field::Ignored: context = Context::Ignored; break;
      // A list given twice is not an error: the second one goes on filling the same vector, and
      // the limit counts both together.
      case Field::LargestFiles: context = Context::Files; break;
      case Field::Types: context = Context::Types; break;
      case Field::Directories: context = Context::Directories; break;
      default: return fail(wrongKind());
    }
    contexts_.push_back(context);
    return true;
  }

  bool EndArray() { return leave(); }

  // Only once the whole record is read, since its members may come in any order.
  SavedStatistics Take() {
    SavedStatistics saved{std::move(drivePath_), std::move(analysis_), {}};
    for (auto& file : files_) saved.Statistics.Largest.Offer(std::move(file));
    for (const auto& type : types_) saved.Statistics.Types.Add(type.total, type.directories);
    return saved;
  }

 private:
  enum class Context { Record, Files, File, Types, Type, Directories, Directory, Ignored };
  // What the next value will be read into.
  enum class Field {
    Top,
    Format,
    DrivePath,
    Analysis,
    LargestFiles,
    Types,
    Path,
    Size,
    Modified,
    Extension,
    Bytes,
    Files,
    Directories,
    Element,
    Ignored
  };

  // Lists and ignored containers decide by themselves what comes next; in an object it is the key
  // read last. The value events ask this before they store anything, so contexts_ and key_
  // together say where the parse stands.
  Field pending() const {
    if (contexts_.empty()) return Field::Top;
    switch (contexts_.back()) {
      case Context::Files:
      case Context::Types:
      case Context::Directories: return Field::Element;
      case Context::Ignored: return Field::Ignored;
      default: return key_;
    }
  }

  static Context elementOf(Context list) {
    switch (list) {
      case Context::Files: return Context::File;
      case Context::Types: return Context::Type;
      default: return Context::Directory;
    }
  }

  // A new element of the open list, within the counts a save writes.
  bool addElement() {
    switch (contexts_.back()) {
      case Context::Files:
        if (files_.size() == LargestFiles::kDefaultCapacity) return tooMany(files_.size(), "largest files");
        files_.emplace_back();
        return true;
      case Context::Types:
        if (types_.size() == kMaxSavedTypes) return tooMany(types_.size(), "types");
        types_.emplace_back();
        return true;
      default: {
        auto& directories = types_.back().directories;
        if (directories.size() == FileTypeTotals::kDirectoriesPerType) {
          return tooMany(directories.size(), "directories of a type");
        }
        directories.emplace_back();
        return true;
      }
    }
  }

  // Extensions that differ only in bytes that are not UTF-8 are written
  // alike, so a type may come twice: it is counted once.
  bool mergeRepeatedType() {
    // Indexes the type just closed by its extension. The indices stay right because a repeated
    // type is the last element and is not entered itself, so removing it shifts no other.
    const auto [found, added] = typeIndex_.emplace(types_.back().total.Extension, types_.size() - 1);
    if (added) return true;
    SavedType& first = types_[found->second];
    const SavedType& again = types_.back();
    if (__builtin_add_overflow(first.total.Bytes, again.total.Bytes, &first.total.Bytes) ||
        __builtin_add_overflow(first.total.Files, again.total.Files, &first.total.Files)) {
      return overflow(first.total.Extension);
    }
    // A directory may hold files of both.
    std::unordered_map<std::string, std::int64_t> bytes;
    for (const auto& directories : {first.directories, again.directories}) {
      for (const auto& directory : directories) {
        // A new path starts at 0. With "/d/a" at 5 in the first list, and "/d/a" at 3 and "/d/b"
        // at 4 in the second, the sums are 8 and 4.
        std::int64_t& sum = bytes[directory.Path];
        if (__builtin_add_overflow(sum, directory.Size, &sum)) return overflow(first.total.Extension);
      }
    }
    // Two full lists without a common path add up to twice the limit, so the sums are ranked again
    // and cut back to it. The map's order is arbitrary; the ranking restores one.
    Ranking<DirectoryShare> kept(FileTypeTotals::kDirectoriesPerType);
    for (auto& [path, size] : bytes) kept.Offer(DirectoryShare{path, size});
    first.directories = kept.Sorted();
    types_.pop_back();
    return true;
  }

  bool overflow(const std::string& extension) {
    return fail("the totals of the type " + quoted(extension) + " overflow");
  }

  bool recordIsComplete() {
    // A record without a `format` still has the 0 it started with, and fails here like any other
    // number but kStatisticsFormat.
    if (format_ != kStatisticsFormat) {
      return fail("format " + std::to_string(format_) + " is not " + std::to_string(kStatisticsFormat));
    }
    if (drivePath_.empty()) return fail("no \"drive_path\"");
    // Joining a name and cutting it off again gives the drive path with its separator: "/data"
    // becomes "/data/x" and then "/data/", while "/" becomes "/x" and then "/", not "//".
    std::string prefix = platform::JoinPath(drivePath_, "x");
    prefix.pop_back();
    for (const auto& file : files_) {
      if (!liesBelow(file.Path, prefix)) return outside(file.Path);
    }
    for (const auto& type : types_) {
      for (const auto& directory : type.directories) {
        // The added name lets the drive's own directory through: "/data/" equals the prefix and
        // would be too short, "/data/x" is not.
        if (!liesBelow(directory.Path + "x", prefix)) return outside(directory.Path);
      }
    }
    return true;
  }

  bool leave() {
    contexts_.pop_back();
    return valueDone();
  }

  // A value has been read where a member's value was expected.
  bool valueDone() {
    key_ = Field::Ignored;
    return true;
  }

  bool scalar() { return pending() == Field::Ignored ? true : fail(wrongKind()); }

  std::string wrongKind() const {
    switch (pending()) {
      case Field::Top: return "the file does not hold a JSON object";
      case Field::Element: return "an element is not an object";
      default: return quoted(fieldName()) + " holds a value of the wrong kind";
    }
  }

  // Built by appending: GCC 12 misreads a text put in front of a temporary string.
  static std::string quoted(std::string_view text) {
    std::string result = "\"";
    result.append(text);
    result += '"';
    return result;
  }

  const char* fieldName() const {
    switch (key_) {
      case Field::Format: return "format";
      case Field::DrivePath: return "drive_path";
      case Field::Analysis: return "analysis";
      case Field::LargestFiles: return "largest_files";
      case Field::Types: return "types";
      case Field::Path: return "path";
      case Field::Size: return "size";
      case Field::Modified: return "modified";
      case Field::Extension: return "extension";
      case Field::Bytes: return "bytes";
      case Field::Files: return "files";
      case Field::Directories: return "directories";
      default: return "";
    }
  }

  bool tooMany(std::size_t count, const char* what) { return fail("more than " + std::to_string(count) + " " + what); }

  bool outside(const std::string& path) { return fail(quoted(path) + " does not lie below " + quoted(drivePath_)); }

  bool fail(std::string message) {
    problem = std::move(message);
    return false;
  }

  // The containers open now, outermost first; empty before the record starts and after it ends.
  std::vector<Context> contexts_;
  Field key_ = Field::Ignored;
  std::int64_t format_ = 0;
  std::string drivePath_;
  std::string analysis_;
  std::vector<LargeFile> files_;
  std::vector<SavedType> types_;
  std::unordered_set<std::string> filePaths_;               // the paths of files_
  std::unordered_map<std::string, std::size_t> typeIndex_;  // the extensions of types_
};

}  // namespace

std::string StatisticsPathBeside(std::string_view cacheFile) {
  constexpr std::string_view kJson = ".json";
  std::string path(cacheFile);
  if (path.ends_with(kJson)) path.resize(path.size() - kJson.size());
  return path + ".stats.json";
}

platform::MaybeError SaveStatisticsFile(const std::string& file, const std::string& drivePath,
                                        std::string_view analysis, const FileStatistics& statistics) {
  return platform::WriteFileAtomically(
      file, [&](const platform::FileWriter& write) { return WriteStatistics(write, drivePath, analysis, statistics); });
}

platform::Result<SavedStatistics> LoadStatisticsFile(const std::string& file, const std::string& drivePath) {
  std::optional<platform::Result<SavedStatistics>> saved;
  auto error =
      platform::ReadRegularFile(file, [&saved](const platform::FileReader& read) { saved = ReadStatistics(read); });
  // Has to be handled before `saved` is looked into: when the file could not be opened, the
  // callback may not have run and `saved` may be empty.
  if (error) return *std::move(error);
  if (!*saved) return saved->error();
  // Drive paths that differ only in colons, separators and underscores share a file.
  if (saved->value().DrivePath != drivePath) {
    return platform::Error("statistics file " + file + " holds drive " + saved->value().DrivePath + ", not " +
                           drivePath);
  }
  return *std::move(saved);
}

platform::MaybeError WriteStatistics(const ChunkSink& sink, std::string_view drivePath, std::string_view analysis,
                                     const FileStatistics& statistics, std::size_t maxFileSize) {
  JsonWriter out(sink);
  writeStatistics(out, drivePath, analysis, statistics, maxFileSize);
  return out.Finish();
}

platform::Result<SavedStatistics> ReadStatistics(const ChunkSource& source, std::size_t maxFileSize) {
  std::size_t total = 0;
  const ChunkSource bounded = [&](std::span<char> buffer) -> platform::Result<std::size_t> {
    auto count = source(buffer);
    // Counts what has come in and accepts exactly `maxFileSize`. With a limit of 100 and two
    // chunks of 60, the total is 60 and then 120, so the second chunk is turned into an error. An
    // error of the source itself is passed on uncounted.
    if (count.ok() && (total += count.value()) > maxFileSize) {
      return platform::Error("statistics file larger than " + std::to_string(maxFileSize) + " bytes");
    }
    return count;
  };
  StatisticsHandler handler;
  if (auto error = json::Read(bounded, handler, "statistics file")) return *std::move(error);
  return handler.Take();
}

platform::Result<SavedStatistics> DecodeStatistics(std::string_view text) {
  return ReadStatistics(json::TextSource(text));
}

}  // namespace diskanalyzer
