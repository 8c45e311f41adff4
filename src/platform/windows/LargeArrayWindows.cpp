#include <cstdlib>

#include "platform/LargeArray.h"

namespace platform {

// Large pages on Windows need a privilege that a desktop program does not
// hold: arrays come from the heap.
void* AllocateLarge(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

void FreeLarge(void* memory, std::size_t /*bytes*/) noexcept { std::free(memory); }

}  // namespace platform
