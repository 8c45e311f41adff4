/*
 * Reads this process's CPU time, peak resident memory and heap use from the system and the C
 * library, each on demand and without shared state.
 */
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include "platform/ProcessStats.h"

namespace platform {

std::chrono::nanoseconds ProcessCpuTime() {
  struct timespec now;
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::size_t PeakResidentBytes() {
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // reported in KiB
}

std::optional<std::size_t> HeapBytesInUse() {
#if defined(__GLIBC__)
  const struct mallinfo2 info = ::mallinfo2();
  // Blocks mapped on their own are not part of uordblks.
  return info.uordblks + info.hblkhd;
#else
  return std::nullopt;
#endif
}

}  // namespace platform
