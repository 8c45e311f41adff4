#include <array>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "diskanalyzer/CacheFormat.h"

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
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;  // no surrogates
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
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

class Writer {
 public:
  explicit Writer(const ChunkSink& sink) : sink_(sink) { buffer_.reserve(kFlushSize + 4096); }

  platform::MaybeError Record(std::string_view timestamp, std::string_view drivePath, const DirInfo* root) {
    text("{\n  \"timestamp\": ");
    string(timestamp);
    text(",\n  \"drive_path\": ");
    string(drivePath);
    text(",\n  \"data\": ");
    if (root == nullptr) {
      text("null");
    } else {
      tree(*root);
    }
    text("\n}\n");
    if (!error_) flush();
    return std::move(error_);
  }

 private:
  // Without recursion: a tree from AnalyzeDisk may be as deep as its caller allowed.
  void tree(const DirInfo& root) {
    struct Open {
      const DirInfo* node;
      std::size_t nextChild;
    };
    std::vector<Open> stack;
    nodeStart(root, 2);
    if (!root.Children.empty()) stack.push_back({&root, 0});
    while (!stack.empty() && !error_) {
      Open& top = stack.back();
      const std::size_t level = 2 * stack.size();  // indentation of the open node's members
      if (top.nextChild == top.node->Children.size()) {
        text("\n");
        indent(level);
        text("]\n");
        indent(level - 1);
        text("}");
        stack.pop_back();
        continue;
      }
      text(top.nextChild == 0 ? "[\n" : ",\n");
      indent(level + 1);
      const DirInfo& child = *top.node->Children[top.nextChild++];
      nodeStart(child, level + 2);
      if (!child.Children.empty()) stack.push_back({&child, 0});
    }
  }

  // Writes a node up to its children: "[]" and the closing brace for a leaf.
  void nodeStart(const DirInfo& node, std::size_t level) {
    text("{\n");
    indent(level);
    text("\"path\": ");
    string(node.Path);
    text(",\n");
    indent(level);
    text("\"size\": ");
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, node.Size).ptr;
    buffer_.append(digits, end);
    text(",\n");
    indent(level);
    text("\"children\": ");
    if (node.Children.empty()) {
      text("[]\n");
      indent(level - 1);
      text("}");
    }
  }

  void indent(std::size_t level) { buffer_.append(2 * level, ' '); }

  void text(std::string_view piece) {
    buffer_.append(piece);
    if (buffer_.size() >= kFlushSize) flush();
  }

  void string(std::string_view value) {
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

  void flush() {
    if (!error_ && !buffer_.empty()) error_ = sink_(buffer_);
    buffer_.clear();
  }

  const ChunkSink& sink_;
  std::string buffer_;
  platform::MaybeError error_;
};

}  // namespace

platform::MaybeError WriteCache(const ChunkSink& sink, std::string_view timestamp, std::string_view drivePath,
                                const DirInfo* root) {
  return Writer(sink).Record(timestamp, drivePath, root);
}

}  // namespace diskanalyzer
