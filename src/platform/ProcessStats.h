#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace platform {

// Measurements of the running process, for benchmark programs.
std::chrono::nanoseconds ProcessCpuTime();    // user and system time so far
std::size_t PeakResidentBytes();              // high-water mark of resident memory
std::optional<std::size_t> HeapBytesInUse();  // bytes held by the allocator, where it tells

}  // namespace platform
