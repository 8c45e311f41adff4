#pragma once

// Writing JSON text piece by piece, for the files the disk analyzer keeps.

#include <cstdint>
#include <string>
#include <string_view>

#include "diskanalyzer/Chunks.h"

namespace diskanalyzer {

// Gathers text into large chunks for a sink; after the sink's first error
// nothing more reaches it, and Finish reports that error.
class JsonWriter {
 public:
  explicit JsonWriter(const ChunkSink& sink);

  void Indent(std::size_t level) { buffer_.append(2 * level, ' '); }
  void Text(std::string_view piece);
  // A JSON string. Escapes `"` and `\`, control characters, and `<` `>` `&`
  // U+2028 U+2029 (so the text is safe in HTML and JavaScript); each byte that
  // is not part of valid UTF-8 becomes \ufffd.
  void String(std::string_view value);
  void Integer(std::int64_t value);
  bool Failed() const { return error_.has_value(); }
  // Hands the rest to the sink.
  platform::MaybeError Finish();

 private:
  void flush();

  const ChunkSink& sink_;
  std::string buffer_;
  platform::MaybeError error_;
};

}  // namespace diskanalyzer
