#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diskanalyzer/CacheFormat.h"
#include "diskanalyzer/JsonReader.h"
#include "platform/Path.h"

namespace diskanalyzer {
namespace {

// Builds the record from the reader's events. Every event checks the kind of
// value its place expects; a wrong one stops the reader with a message.
class RecordHandler {
 public:
  CacheData record;
  std::string problem;  // why the handler stopped the reader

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
      case Field::Child: return fail("a \"children\" element is not an object");
    }
    return false;
  }
  bool Bool() { return scalar(); }

  // `value` is empty for a number that is not an integer within 64 bits.
  bool Number(std::optional<std::int64_t> value) {
    const Field field = pending();
    if (field == Field::Ignored) return true;
    if (field != Field::Size && field != Field::OnDisk) return fail(wrongKind());
    if (!value) return fail(quotedFieldName() + " is not an integer within 64 bits");
    if (field == Field::Size) {
      nodes_.back()->Size = *value;
    } else {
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
    if (!nest()) return false;
    switch (pending()) {
      case Field::Top: contexts_.push_back(Context::Record); return true;
      case Field::Data:
        record.Data = std::make_unique<DirInfo>();
        nodes_.assign(1, record.Data.get());
        contexts_.push_back(Context::Node);
        return true;
      case Field::Child: {
        if (static_cast<int>(nodes_.size()) > kMaxCacheTreeDepth) {
          return fail("directories nested deeper than " + std::to_string(kMaxCacheTreeDepth + 1) + " levels");
        }
        DirInfo& parent = *nodes_.back();
        nodes_.push_back(parent.Children.emplace_back(std::make_unique<DirInfo>()).get());
        contexts_.push_back(Context::Node);
        return true;
      }
      case Field::Ignored: contexts_.push_back(Context::Ignored); return true;
      default: return fail(wrongKind());
    }
  }

  bool Key(std::string_view key) {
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
  enum class Context { Record, Node, Children, Ignored };
  // What the next value will be read into.
  enum class Field { Top, Timestamp, DrivePath, Data, Path, Size, OnDisk, Children, Child, Ignored };

  Field pending() const {
    if (contexts_.empty()) return Field::Top;
    switch (contexts_.back()) {
      case Context::Children: return Field::Child;
      case Context::Ignored: return Field::Ignored;
      default: return key_;
    }
  }

  bool nest() {
    if (static_cast<int>(contexts_.size()) >= kMaxJsonNesting) {
      return fail("JSON nested deeper than " + std::to_string(kMaxJsonNesting) + " levels");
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

  bool scalar() {
    const Field field = pending();
    if (field == Field::Ignored) return true;
    return fail(wrongKind());
  }

  // Every path of the tree must name a place inside the one above it, since
  // what the tree names may be deleted: a child's path is its parent's joined
  // with exactly one name, and the root's is the drive's.
  bool childrenNest(const DirInfo& node) {
    if (node.Children.empty()) return true;
    // Joining a plain name (not empty, "." or "..", without a separator) only
    // appends it to what joining any other plain name puts before it, so one
    // join serves all children.
    std::string prefix = platform::JoinPath(node.Path, "x");
    prefix.pop_back();
    for (const auto& child : node.Children) {
      const std::string_view path = child->Path;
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

  std::string wrongKind() const {
    switch (pending()) {
      case Field::Top: return "the file does not hold a JSON object";
      case Field::Child: return "a \"children\" element is not an object";
      default: return quotedFieldName() + " holds a value of the wrong kind";
    }
  }

  // Built by appending: GCC 12 misreads a text put in front of a temporary string.
  std::string quotedFieldName() const {
    std::string text = "\"";
    text += fieldName();
    text += '"';
    return text;
  }

  std::string fieldName() const {
    switch (key_) {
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

  bool fail(std::string message) {
    problem = std::move(message);
    return false;
  }

  std::vector<Context> contexts_;
  std::vector<DirInfo*> nodes_;  // the open nodes, root first
  Field key_ = Field::Ignored;
};

}  // namespace

platform::Result<CacheData> ReadCache(const ChunkSource& source) {
  RecordHandler handler;
  if (auto error = json::Read(source, handler, "cache file")) return *std::move(error);
  return std::move(handler.record);
}

platform::Result<CacheData> DecodeCache(std::string_view text) { return ReadCache(json::TextSource(text)); }

}  // namespace diskanalyzer
