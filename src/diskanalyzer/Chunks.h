#pragma once

// How the files the disk analyzer keeps are written and read: piece by piece.

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "platform/Result.h"

namespace diskanalyzer {

// Receives the file's text piece by piece.
using ChunkSink = std::function<platform::MaybeError(std::string_view)>;
// Fills a buffer with the file's next bytes; 0 at the end.
using ChunkSource = std::function<platform::Result<std::size_t>(std::span<char>)>;

}  // namespace diskanalyzer
