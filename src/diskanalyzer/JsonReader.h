#pragma once

// Reading the JSON files the disk analyzer keeps: a streaming reader that
// reports a value's parts to a handler as events.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diskanalyzer/Chunks.h"
#include "platform/Utf8.h"

namespace diskanalyzer::json {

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

inline bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Eight bytes at a time, for the long runs of indentation and path text; the
// first byte in memory is the lowest of the word.
static_assert(std::endian::native == std::endian::little);
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

inline std::uint64_t load8(const char* bytes) {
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
inline bool isDigit(int c) { return c >= '0' && c <= '9'; }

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
            return fail(open_.back() == '{' ? "expected ',' or '}' after a member"
                                            : "expected ',' or ']' after an element");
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
    if (c == 't') return readLiteral("true") && handler_.Bool(true);
    if (c == 'f') return readLiteral("false") && handler_.Bool(false);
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
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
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

// Reads the first JSON value of `source` into `handler`, which has the
// reader's events and a string `problem` saying why it stopped the reading.
// `what` names the file in the error.
template <typename Handler>
platform::MaybeError Read(const ChunkSource& source, Handler& handler, std::string_view what) {
  Input input(source);
  JsonReader reader(input, handler);
  if (reader.Read()) return std::nullopt;
  if (input.error()) return *input.error();
  const std::string& reason = handler.problem.empty() ? reader.problem() : handler.problem;
  std::string message = "invalid ";
  message.append(what).append(" at offset ").append(std::to_string(input.Offset())).append(": ").append(reason);
  return platform::Error(std::move(message));
}

// A source that gives `text`.
inline ChunkSource TextSource(std::string_view text) {
  return [text](std::span<char> buffer) mutable -> platform::Result<std::size_t> {
    const std::size_t count = std::min(buffer.size(), text.size());
    std::memcpy(buffer.data(), text.data(), count);
    text.remove_prefix(count);
    return count;
  };
}

}  // namespace diskanalyzer::json
