#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "diskanalyzer/CacheFormat.h"

namespace diskanalyzer {
namespace {

constexpr std::size_t kReadBufferSize = 1 << 16;

// A RapidJSON input stream over a chunk source. RapidJSON takes '\0' for the
// end of its input, so a read error also ends it; the error is kept here.
class SourceStream {
 public:
  using Ch = char;

  explicit SourceStream(const ChunkSource& source) : source_(source), buffer_(kReadBufferSize + 1) {
    current_ = end_ = buffer_.data();
    refill();
  }

  Ch Peek() const { return *current_; }
  Ch Take() {
    const Ch c = *current_;
    if (current_ < end_) {
      ++current_;
      if (current_ == end_) refill();
    }
    return c;
  }
  std::size_t Tell() const { return consumed_ + static_cast<std::size_t>(current_ - buffer_.data()); }

  // Only used by in-place parsing, which is not used here.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

  const platform::MaybeError& error() const { return error_; }

 private:
  void refill() {
    consumed_ += static_cast<std::size_t>(end_ - buffer_.data());
    current_ = end_ = buffer_.data();
    if (!error_) {
      auto count = source_(std::span<char>(buffer_.data(), kReadBufferSize));
      if (count.ok()) {
        end_ += count.value();
      } else {
        error_ = count.error();
      }
    }
    *end_ = '\0';
  }

  const ChunkSource& source_;
  std::vector<char> buffer_;
  char* current_ = nullptr;
  char* end_ = nullptr;
  std::size_t consumed_ = 0;
  platform::MaybeError error_;
};

// Builds the record from RapidJSON's events. Every event checks the kind of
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
      case Field::Ignored:
        return valueDone();
      case Field::Data:
        record.Data.reset();
        return valueDone();
      case Field::Children:
        nodes_.back()->Children.clear();
        return valueDone();
      case Field::Child:
        return fail("a \"children\" element is not an object");
    }
    return false;
  }
  bool Bool(bool) { return scalar(); }
  bool Int(int value) { return integer(value); }
  bool Int64(std::int64_t value) { return integer(value); }
  bool Uint(unsigned value) { return integer(value); }
  bool Uint64(std::uint64_t value) {
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return integer(std::nullopt);
    return integer(static_cast<std::int64_t>(value));
  }
  bool Double(double) { return integer(std::nullopt); }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return scalar(); }

  bool String(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view value(text, length);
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
      default:
        return scalar();
    }
  }

  bool StartObject() {
    if (!nest()) return false;
    switch (pending()) {
      case Field::Top:
        contexts_.push_back(Context::Record);
        return true;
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
      case Field::Ignored:
        contexts_.push_back(Context::Ignored);
        return true;
      default:
        return fail(wrongKind());
    }
  }

  bool Key(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view key(text, length);
    key_ = Field::Ignored;
    if (contexts_.back() == Context::Record) {
      if (key == "timestamp") key_ = Field::Timestamp;
      if (key == "drive_path") key_ = Field::DrivePath;
      if (key == "data") key_ = Field::Data;
    } else if (contexts_.back() == Context::Node) {
      if (key == "path") key_ = Field::Path;
      if (key == "size") key_ = Field::Size;
      if (key == "children") key_ = Field::Children;
    }
    keyName_.assign(key);
    return true;
  }

  bool EndObject(rapidjson::SizeType) {
    if (contexts_.back() == Context::Node) nodes_.pop_back();
    return leave();
  }

  bool StartArray() {
    if (!nest()) return false;
    switch (pending()) {
      case Field::Children:
        nodes_.back()->Children.clear();
        contexts_.push_back(Context::Children);
        return true;
      case Field::Ignored:
        contexts_.push_back(Context::Ignored);
        return true;
      default:
        return fail(wrongKind());
    }
  }

  bool EndArray(rapidjson::SizeType) {
    if (contexts_.back() == Context::Children) nodes_.back()->Children.shrink_to_fit();
    return leave();
  }

 private:
  enum class Context { Record, Node, Children, Ignored };
  // What the next value will be read into.
  enum class Field { Top, Timestamp, DrivePath, Data, Path, Size, Children, Child, Ignored };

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

  bool integer(std::optional<std::int64_t> value) {
    const Field field = pending();
    if (field == Field::Ignored) return true;
    if (field != Field::Size) return fail(wrongKind());
    if (!value) return fail("\"size\" is not an integer within 64 bits");
    nodes_.back()->Size = *value;
    return valueDone();
  }

  // No path has a NUL in it; one that did would name a different directory
  // to every system call that got it.
  bool validPath(std::string_view value) {
    if (value.find('\0') == std::string_view::npos) return true;
    return fail("\"" + keyName_ + "\" holds a NUL character");
  }

  std::string wrongKind() const {
    switch (pending()) {
      case Field::Top: return "the file does not hold a JSON object";
      case Field::Child: return "a \"children\" element is not an object";
      default: return "\"" + keyName_ + "\" holds a value of the wrong kind";
    }
  }

  bool fail(std::string message) {
    problem = std::move(message);
    return false;
  }

  std::vector<Context> contexts_;
  std::vector<DirInfo*> nodes_;  // the open nodes, root first
  Field key_ = Field::Ignored;
  std::string keyName_;
};

}  // namespace

platform::Result<CacheData> ReadCache(const ChunkSource& source) {
  SourceStream stream(source);
  RecordHandler handler;
  rapidjson::Reader reader;
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag;
  const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, handler);
  if (stream.error()) return *stream.error();
  if (result.IsError()) {
    std::string reason = handler.problem.empty() ? rapidjson::GetParseError_En(result.Code()) : handler.problem;
    return platform::Error("invalid cache file at offset " + std::to_string(result.Offset()) + ": " + reason);
  }
  return std::move(handler.record);
}

platform::Result<CacheData> DecodeCache(std::string_view text) {
  return ReadCache([&text](std::span<char> buffer) -> platform::Result<std::size_t> {
    const std::size_t count = std::min(buffer.size(), text.size());
    std::memcpy(buffer.data(), text.data(), count);
    text.remove_prefix(count);
    return count;
  });
}

}  // namespace diskanalyzer
