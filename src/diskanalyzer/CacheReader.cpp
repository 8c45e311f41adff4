/*
 * Decodes a cache file straight from JSON events, with no document in between. json::Read drives a
 * RecordHandler: Key picks the field, and the value event that follows stores into the record or
 * the innermost open node. Unknown members are skipped along with whatever they contain. Members
 * may come in any order, so paths are compared only when the object around them closes. ReadCache
 * hands out the record only if reading succeeded.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diskanalyzer/CacheFormat.h"
#include "diskanalyzer/JsonReader.h"
#include "diskanalyzer/JsonRecordHandler.h"
#include "platform/Path.h"

namespace diskanalyzer {
namespace {

// Fits the shared JSON handler to this format. A Context is kept for each open object or array,
// and a Field says what the next value is for. Top, Element and Ignored stand for no named member,
// so Name has no text for them.
struct CacheShape {
  enum class Context { Record, Node, Children, Ignored };
  enum class Field { Top, Timestamp, DrivePath, Data, Path, Size, OnDisk, Children, Element, Ignored };

  static bool IsList(Context context) { return context == Context::Children; }
  static const char* Name(Field field) {
    switch (field) {
      case Field::Timestamp: return "timestamp";
      case Field::DrivePath: return "drive_path";
      case Field::Data: return "data";
      case Field::Path: return "path";
      case Field::Size: return "size";
      case Field::OnDisk: return "on_disk";
      case Field::Children: return "children";
      default: return "";
    }
  }
  static constexpr const char* kNotAnObject = "a \"children\" element is not an object";
  static constexpr int kMaxNesting = kMaxJsonNesting;
};

// Builds the record from the reader's events.
class RecordHandler : public json::JsonRecordHandler<CacheShape> {
 public:
  CacheData record;

  // A null leaves a scalar as it was: the default, unless an earlier duplicate member set it. For
  // "data" and "children" it drops what a duplicate stored. Only an element of "children" may not
  // be null.
  bool Null() {
    switch (pending()) {
      case Field::Top:
      case Field::Timestamp:
      case Field::DrivePath:
      case Field::Path:
      case Field::Size:
      case Field::OnDisk:
      case Field::Ignored: return valueDone();
      case Field::Data: record.Data.reset(); return valueDone();
      case Field::Children: nodes_.back()->Children.clear(); return valueDone();
      case Field::Element: return fail(wrongKind());
    }
    return false;
  }
  // `value` is empty for a number that is not an integer within 64 bits.
  bool Number(std::optional<std::int64_t> value) {
    const Field field = pending();
    // Comes before the range check, so that a fraction or a huge number in an unknown member does
    // not refuse the file.
    if (field == Field::Ignored) return true;
    if (field != Field::Size && field != Field::OnDisk) return fail(wrongKind());
    if (!value) return fail(quotedFieldName() + " is not an integer within 64 bits");
    if (field == Field::Size) {
      nodes_.back()->Size = *value;
    } else {
      // The writer leaves this member out when the space is unknown, so a number found here has to
      // be a real count.
      if (*value < 0) return fail("\"on_disk\" is negative");
      nodes_.back()->OnDisk = *value;
    }
    return valueDone();
  }

  bool String(std::string_view value) {
    switch (pending()) {
      case Field::Timestamp: {
        auto time = ParseTimestamp(value);
        if (!time) return fail("\"timestamp\" is not an RFC 3339 time");
        record.Timestamp = *time;
        return valueDone();
      }
      case Field::DrivePath:
        if (!validPath(value)) return false;
        record.DrivePath.assign(value);
        return valueDone();
      case Field::Path:
        if (!validPath(value)) return false;
        nodes_.back()->Path.assign(value);
        return valueDone();
      default: return scalar();
    }
  }

  bool StartObject() {
    // Done before the field is looked at, so that objects inside unknown members count towards the
    // nesting limit as well.
    if (!nest()) return false;
    switch (pending()) {
      case Field::Top: contexts_.push_back(Context::Record); return true;
      case Field::Data:
        // A repeated "data" member replaces the earlier tree, and the stack of open nodes starts
        // again from the new root.
        record.Data = std::make_unique<DirInfo>();
        nodes_.assign(1, record.Data.get());
        contexts_.push_back(Context::Node);
        return true;
      case Field::Element: {
        // The number of open nodes is the depth of the node about to be added: with only the root
        // open, its child is at depth 1. With 255 open the new node is at depth 255 and still
        // allowed; with 256 open it is refused.
        if (static_cast<int>(nodes_.size()) > kMaxCacheTreeDepth) {
          return fail("directories nested deeper than " + std::to_string(kMaxCacheTreeDepth + 1) + " levels");
        }
        DirInfo& parent = *nodes_.back();
        // The stored pointer stays good while Children grows, because the vector moves only the
        // owning pointers and not the nodes.
        nodes_.push_back(parent.Children.emplace_back(std::make_unique<DirInfo>()).get());
        contexts_.push_back(Context::Node);
        return true;
      }
      case Field::Ignored: contexts_.push_back(Context::Ignored); return true;
      default: return fail(wrongKind());
    }
  }

  bool Key(std::string_view key) {
    // Known names count only in their own context: "path" directly in the record, or any key
    // inside an unknown object, stays Ignored.
    key_ = Field::Ignored;
    if (contexts_.back() == Context::Record) {
      if (key == "timestamp") key_ = Field::Timestamp;
      if (key == "drive_path") key_ = Field::DrivePath;
      if (key == "data") key_ = Field::Data;
    } else if (contexts_.back() == Context::Node) {
      if (key == "path") key_ = Field::Path;
      if (key == "size") key_ = Field::Size;
      if (key == "on_disk") key_ = Field::OnDisk;
      if (key == "children") key_ = Field::Children;
    }
    return true;
  }

  bool EndObject() {
    if (contexts_.back() == Context::Node) {
      // Only now are the node's own path and those of its children final, whatever order the
      // members came in. Each child's children were checked when that child closed, so together
      // these checks cover the whole tree.
      if (!childrenNest(*nodes_.back())) return false;
      nodes_.pop_back();
    } else if (contexts_.back() == Context::Record && !rootIsTheDrive()) {
      return false;
    }
    return leave();
  }

  bool StartArray() {
    if (!nest()) return false;
    switch (pending()) {
      case Field::Children:
        // A repeated "children" member replaces the earlier list. None of the dropped nodes is
        // still in `nodes_`, as each was popped when its object closed.
        nodes_.back()->Children.clear();
        contexts_.push_back(Context::Children);
        return true;
      case Field::Ignored: contexts_.push_back(Context::Ignored); return true;
      default: return fail(wrongKind());
    }
  }

  bool EndArray() {
    if (contexts_.back() == Context::Children) nodes_.back()->Children.shrink_to_fit();
    return leave();
  }

 private:
  // Every path of the tree must name a place inside the one above it, since
  // what the tree names may be deleted: a child's path is its parent's joined
  // with exactly one name, and the root's is the drive's.
  bool childrenNest(const DirInfo& node) {
    if (node.Children.empty()) return true;
    // A plain name (not empty, "." or "..", without a separator) is joined by
    // appending it to the prefix.
    const std::string prefix = platform::ChildPrefix(node.Path);
    for (const auto& child : node.Children) {
      const std::string_view path = child->Path;
      // The min keeps substr from throwing when the child's path is shorter than the prefix; the
      // name is then empty and refused. With '/' as separator and a parent "/a", the path "/a/b"
      // leaves "b" and passes, "/a/b/c" leaves "b/c", whose last element differs, and "/ab" lacks
      // the prefix "/a/".
      const std::string_view name = path.substr(std::min(prefix.size(), path.size()));
      if (!path.starts_with(prefix) || name.empty() || name == "." || name == ".." ||
          platform::LastPathElement(name) != name) {
        return fail("\"" + child->Path + "\" is not a directory of \"" + node.Path + "\"");
      }
    }
    return true;
  }

  bool rootIsTheDrive() {
    if (!record.Data) return true;
    // Tested before the comparison: a file with neither a root path nor a drive path would
    // otherwise pass as equal.
    if (record.Data->Path.empty()) return fail("the root directory has no path");
    if (record.Data->Path == record.DrivePath) return true;
    return fail("the root directory \"" + record.Data->Path + "\" is not the drive \"" + record.DrivePath + "\"");
  }

  // No path has a NUL in it; one that did would name a different directory
  // to every system call that got it.
  bool validPath(std::string_view value) {
    if (value.find('\0') == std::string_view::npos) return true;
    return fail(quotedFieldName() + " holds a NUL character");
  }

  // These pointers own nothing; `record` owns the tree. StartObject pushes and EndObject pops, so
  // the back is the node whose members are being read.
  std::vector<DirInfo*> nodes_;  // the open nodes, root first
};

}  // namespace

platform::Result<CacheData> ReadCache(const ChunkSource& source) {
  RecordHandler handler;
  if (auto error = json::Read(source, handler, "cache file")) return *std::move(error);
  // A member is not moved on return by itself, and CacheData cannot be copied because it owns its
  // tree through a unique_ptr.
  return std::move(handler.record);
}

platform::Result<CacheData> DecodeCache(std::string_view text) { return ReadCache(json::TextSource(text)); }

}  // namespace diskanalyzer
