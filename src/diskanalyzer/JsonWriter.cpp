/*
 * Builds JSON text in buffer_ and passes it to a sink in blocks of roughly 64 KiB. Text appends a
 * piece as it is, String quotes and escapes a value, and Integer prints a number. The first sink
 * error is kept in error_ and later writes no longer reach the sink, so a caller can learn the
 * outcome once, from Finish. Finish must come last, because it sends what is still in the buffer.
 */
#include "diskanalyzer/JsonWriter.h"

#include <array>
#include <charconv>

namespace diskanalyzer {
namespace {

// Bytes gathered before they go to the sink.
constexpr std::size_t kFlushSize = 1 << 16;

// Length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t validSequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    // E0 80 80 would be a longer spelling of a one-byte character, so the second byte starts at
    // A0.
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;  // no surrogates
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // The length test comes first and keeps byte(1) inside text when a sequence is cut off.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// True for the ASCII bytes that go into a string as they are.
constexpr std::array<bool, 128> kPlainAscii = [] {
  std::array<bool, 128> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = true;
  for (char c : {'"', '\\', '<', '>', '&'}) plain[static_cast<std::size_t>(c)] = false;
  return plain;
}();

}  // namespace

JsonWriter::JsonWriter(const ChunkSink& sink) : sink_(sink) { buffer_.reserve(kFlushSize + 4096); }

void JsonWriter::Text(std::string_view piece) {
  buffer_.append(piece);
  if (buffer_.size() >= kFlushSize) flush();
}

void JsonWriter::String(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  buffer_ += '"';
  std::size_t i = 0;
  while (i < value.size()) {
    std::size_t plain = i;
    while (plain < value.size() && static_cast<unsigned char>(value[plain]) < 0x80 &&
           kPlainAscii[static_cast<unsigned char>(value[plain])]) {
      ++plain;
    }
    buffer_.append(value.substr(i, plain - i));
    i = plain;
    if (i == value.size()) break;
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': buffer_ += "\\\""; break;
        case '\\': buffer_ += "\\\\"; break;
        case '\b': buffer_ += "\\b"; break;
        case '\f': buffer_ += "\\f"; break;
        case '\n': buffer_ += "\\n"; break;
        case '\r': buffer_ += "\\r"; break;
        case '\t': buffer_ += "\\t"; break;
        default:  // other control characters and < > &
          buffer_ += "\\u00";
          buffer_ += kHex[c >> 4];
          buffer_ += kHex[c & 0xF];
      }
      ++i;
      continue;
    }
    const std::size_t length = validSequenceLength(value.substr(i));
    if (length == 0) {
      buffer_ += "\\ufffd";
      // Moves on by one byte, so a cut-off E2 82 at the end yields two replacement characters.
      ++i;
    } else if (length == 3 && c == 0xE2 && static_cast<unsigned char>(value[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(value[i + 2]) & 0xFE) == 0xA8) {
      // U+2028 and U+2029 end lines in JavaScript.
      buffer_ += static_cast<unsigned char>(value[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 3;
    } else {
      buffer_.append(value.substr(i, length));
      i += length;
    }
  }
  buffer_ += '"';
  if (buffer_.size() >= kFlushSize) flush();
}

void JsonWriter::Integer(std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars has room.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  buffer_.append(digits, end);
}

platform::MaybeError JsonWriter::Finish() {
  flush();
  return std::move(error_);
}

void JsonWriter::flush() {
  if (!error_ && !buffer_.empty()) error_ = sink_(buffer_);
  // Clearing goes on after an error too, so buffer_ does not keep growing while nothing is sent.
  buffer_.clear();
}

}  // namespace diskanalyzer
