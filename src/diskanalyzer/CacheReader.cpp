#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diskanalyzer/CacheFormat.h"
#include "platform/Path.h"
#include "platform/Utf8.h"

namespace diskanalyzer {
namespace {

constexpr std::size_t kReadBufferSize = 1 << 16;

// Bytes that end the plain run of a JSON string: the quote, the backslash and
// the control characters, which must be escaped.
constexpr std::array<bool, 256> kStringStop = [] {
  std::array<bool, 256> stop{};
  for (int c = 0; c < 0x20; ++c) stop[static_cast<std::size_t>(c)] = true;
  stop['"'] = true;
  stop['\\'] = true;
  return stop;
}();

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Eight bytes at a time, for the long runs of indentation and path text; the
// first byte in memory is the lowest of the word.
static_assert(std::endian::native == std::endian::little);
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

std::uint64_t load8(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}
// Non-zero when some byte of `word` is below `limit` (at most 128).
constexpr std::uint64_t anyBelow(std::uint64_t word, std::uint8_t limit) {
  return (word - kOnes * limit) & ~word & kHighs;
}
constexpr std::uint64_t anyEqual(std::uint64_t word, char c) {
  return anyBelow(word ^ (kOnes * static_cast<std::uint8_t>(c)), 1);
}
bool isDigit(int c) { return c >= '0' && c <= '9'; }

// The input, read in large blocks. A block is replaced only when the reader
// asks for a byte past its end, so a view into it stays valid until then.
class Input {
 public:
  static constexpr int kEnd = -1;

  explicit Input(const ChunkSource& source)
      : source_(source), buffer_(std::make_unique_for_overwrite<char[]>(kReadBufferSize)) {
    current_ = end_ = buffer_.get();
  }

  int Peek() {
    if (current_ == end_ && !refill()) return kEnd;
    return static_cast<unsigned char>(*current_);
  }
  void Skip() { ++current_; }  // only after a Peek that was not kEnd
  // The current byte if the current block holds it, without reading on.
  int PeekInBlock() const { return current_ < end_ ? static_cast<unsigned char>(*current_) : kEnd; }

  void SkipWhitespace() {
    for (;;) {
      while (current_ < end_ && isSpace(*current_)) {
        ++current_;
        while (end_ - current_ >= 8 && load8(current_) == kOnes * ' ') current_ += 8;
      }
      if (current_ < end_ || !refill()) return;
    }
  }

  // The bytes from the current one up to the first that ends a plain run of
  // string text, within the current block; the input moves past them.
  std::string_view TakeStringRun() {
    const char* start = current_;
    while (end_ - current_ >= 8) {
      const std::uint64_t word = load8(current_);
      const std::uint64_t stops = anyEqual(word, '"') | anyEqual(word, '\\') | anyBelow(word, 0x20);
      if (stops != 0) {
        // The lowest marked byte is exact: a borrow only runs towards higher bytes.
        current_ += std::countr_zero(stops) / 8;
        return {start, static_cast<std::size_t>(current_ - start)};
      }
      current_ += 8;
    }
    while (current_ < end_ && !kStringStop[static_cast<unsigned char>(*current_)]) ++current_;
    return {start, static_cast<std::size_t>(current_ - start)};
  }

  std::size_t Offset() const { return consumed_ + static_cast<std::size_t>(current_ - buffer_.get()); }
  const platform::MaybeError& error() const { return error_; }

 private:
  bool refill() {
    if (error_ || atEnd_) return false;
    consumed_ += static_cast<std::size_t>(end_ - buffer_.get());
    current_ = end_ = buffer_.get();
    auto count = source_(std::span<char>(buffer_.get(), kReadBufferSize));
    if (!count.ok()) {
      error_ = count.error();
      return false;
    }
    if (count.value() == 0) {
      atEnd_ = true;
      return false;
    }
    end_ += count.value();
    return true;
  }

  const ChunkSource& source_;
  std::unique_ptr<char[]> buffer_;
  const char* current_ = nullptr;
  const char* end_ = nullptr;
  std::size_t consumed_ = 0;
  bool atEnd_ = false;
  platform::MaybeError error_;
};

// Reads the first JSON value of the input and reports it to a handler as
// events, without recursion: nesting is a stack of open containers. The
// handler stops the reading by returning false from an event. Strings are
// reported as they are once their escapes are decoded; bytes that are not
// UTF-8 pass unchanged.
template <typename Handler>
class JsonReader {
 public:
  JsonReader(Input& input, Handler& handler) : input_(input), handler_(handler) {}

  // True when a whole value was read; otherwise `problem` says why not,
  // unless the handler stopped the reading or the input failed.
  bool Read() {
    enum class Expect { Value, ValueOrEnd, Member, MemberOrEnd, Colon, CommaOrEnd };
    Expect expect = Expect::Value;
    for (;;) {
      input_.SkipWhitespace();
      const int c = input_.Peek();
      if (c == Input::kEnd) return fail("unexpected end of the file");
      switch (expect) {
        case Expect::ValueOrEnd:
        case Expect::MemberOrEnd:
          if (c == (expect == Expect::ValueOrEnd ? ']' : '}')) {
            if (!close()) return false;
            break;
          }
          [[fallthrough]];
        case Expect::Value:
        case Expect::Member:
          if (expect == Expect::Member || expect == Expect::MemberOrEnd) {
            if (c != '"') return fail("expected a member name in quotes");
            if (!readString() || !handler_.Key(string_)) return false;
            expect = Expect::Colon;
            continue;
          }
          if (c == '{' || c == '[') {
            // The handler comes first, so that its refusal points at the bracket.
            if (!(c == '{' ? handler_.StartObject() : handler_.StartArray())) return false;
            input_.Skip();
            open_.push_back(static_cast<char>(c));
            expect = c == '{' ? Expect::MemberOrEnd : Expect::ValueOrEnd;
            continue;
          }
          if (!readScalar(c)) return false;
          break;
        case Expect::Colon:
          if (c != ':') return fail("expected ':' after a member name");
          input_.Skip();
          expect = Expect::Value;
          continue;
        case Expect::CommaOrEnd:
          if (c == ',') {
            input_.Skip();
            expect = open_.back() == '{' ? Expect::Member : Expect::Value;
            continue;
          }
          if (c != (open_.back() == '{' ? '}' : ']')) {
            return fail(open_.back() == '{' ? "expected ',' or '}' after a member" : "expected ',' or ']' after an element");
          }
          if (!close()) return false;
          break;
      }
      // A value is complete: the first one ends the reading.
      if (open_.empty()) return true;
      expect = Expect::CommaOrEnd;
    }
  }

  const std::string& problem() const { return problem_; }

 private:
  bool close() {
    const char kind = open_.back();
    input_.Skip();
    open_.pop_back();
    return kind == '{' ? handler_.EndObject() : handler_.EndArray();
  }

  bool readScalar(int c) {
    if (c == '"') return readString() && handler_.String(string_);
    if (c == '-' || isDigit(c)) return readNumber();
    if (c == 't') return readLiteral("true") && handler_.Bool();
    if (c == 'f') return readLiteral("false") && handler_.Bool();
    if (c == 'n') return readLiteral("null") && handler_.Null();
    return fail("expected a value");
  }

  bool readLiteral(std::string_view word) {
    for (char expected : word) {
      if (input_.Peek() != expected) return fail("invalid literal");
      input_.Skip();
    }
    return true;
  }

  // The number's text must follow JSON's grammar; it is handed on as an
  // integer when it has neither fraction nor exponent and fits 64 bits.
  bool readNumber() {
    bool negative = false, fits = true, integral = true;
    std::uint64_t magnitude = 0;
    if (input_.Peek() == '-') {
      negative = true;
      input_.Skip();
    }
    const auto digits = [this](bool accumulate, std::uint64_t& value, bool& fitsSoFar) {
      int count = 0;
      for (int c; isDigit(c = input_.Peek()); ++count) {
        input_.Skip();
        if (!accumulate) continue;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) fitsSoFar = false;
        value = value * 10 + digit;
      }
      return count;
    };
    if (input_.Peek() == '0') {
      input_.Skip();
      if (isDigit(input_.Peek())) return fail("invalid number");
    } else if (digits(true, magnitude, fits) == 0) {
      return fail("invalid number");
    }
    std::uint64_t ignored = 0;
    bool ignoredFits = true;
    if (input_.Peek() == '.') {
      input_.Skip();
      integral = false;
      if (digits(false, ignored, ignoredFits) == 0) return fail("invalid number");
    }
    if (input_.Peek() == 'e' || input_.Peek() == 'E') {
      input_.Skip();
      integral = false;
      if (input_.Peek() == '+' || input_.Peek() == '-') input_.Skip();
      if (digits(false, ignored, ignoredFits) == 0) return fail("invalid number");
    }
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    std::optional<std::int64_t> value;
    if (integral && fits && magnitude <= limit) {
      value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    }
    return handler_.Number(value);
  }

  // Reads a string into string_, which views the input block itself when the
  // string lies in one block without escapes, or else the decoded copy.
  bool readString() {
    input_.Skip();  // the opening quote
    std::string_view run = input_.TakeStringRun();
    if (input_.PeekInBlock() == '"') {
      input_.Skip();
      string_ = run;
      return true;
    }
    copy_.assign(run);
    for (;;) {
      const int c = input_.Peek();
      if (c == Input::kEnd) return fail("unexpected end of the file");
      if (c == '"') {
        input_.Skip();
        string_ = copy_;
        return true;
      }
      if (c < 0x20) return fail("control character in a string");
      if (c == '\\') {
        input_.Skip();
        if (!readEscape()) return false;
      } else {
        copy_.append(input_.TakeStringRun());
      }
    }
  }

  bool readEscape() {
    const int c = input_.Peek();
    if (c == Input::kEnd) return fail("unexpected end of the file");
    input_.Skip();
    switch (c) {
      case '"': copy_ += '"'; return true;
      case '\\': copy_ += '\\'; return true;
      case '/': copy_ += '/'; return true;
      case 'b': copy_ += '\b'; return true;
      case 'f': copy_ += '\f'; return true;
      case 'n': copy_ += '\n'; return true;
      case 'r': copy_ += '\r'; return true;
      case 't': copy_ += '\t'; return true;
      case 'u': break;
      default: return fail("invalid escape in a string");
    }
    std::uint32_t code = 0;
    if (!readHex(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return fail("invalid \\u escape");
    if (code >= 0xD800 && code <= 0xDBFF) {
      std::uint32_t low = 0;
      if (input_.Peek() != '\\') return fail("invalid \\u escape");
      input_.Skip();
      if (input_.Peek() != 'u') return fail("invalid \\u escape");
      input_.Skip();
      if (!readHex(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail("invalid \\u escape");
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    platform::AppendUtf8(copy_, code);
    return true;
  }

  bool readHex(std::uint32_t& code) {
    for (int i = 0; i < 4; ++i) {
      const int c = input_.Peek();
      int digit;
      if (isDigit(c)) {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return fail("invalid \\u escape");
      }
      input_.Skip();
      code = code * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  bool fail(const char* message) {
    problem_ = message;
    return false;
  }

  Input& input_;
  Handler& handler_;
  std::vector<char> open_;  // '{' or '[' per open container
  std::string_view string_;
  std::string copy_;
  std::string problem_;
};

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
  bool Bool() { return scalar(); }

  // `value` is empty for a number that is not an integer within 64 bits.
  bool Number(std::optional<std::int64_t> value) {
    const Field field = pending();
    if (field == Field::Ignored) return true;
    if (field != Field::Size) return fail(wrongKind());
    if (!value) return fail("\"size\" is not an integer within 64 bits");
    nodes_.back()->Size = *value;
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

  bool Key(std::string_view key) {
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
      case Field::Ignored:
        contexts_.push_back(Context::Ignored);
        return true;
      default:
        return fail(wrongKind());
    }
  }

  bool EndArray() {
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
  Input input(source);
  RecordHandler handler;
  JsonReader reader(input, handler);
  if (reader.Read()) return std::move(handler.record);
  if (input.error()) return *input.error();
  const std::string& reason = handler.problem.empty() ? reader.problem() : handler.problem;
  return platform::Error("invalid cache file at offset " + std::to_string(input.Offset()) + ": " + reason);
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
