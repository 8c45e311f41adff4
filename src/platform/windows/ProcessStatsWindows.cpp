/*
 * Reports the process's CPU time and peak working set, zero if the query fails, and no heap
 * figure.
 */
#include <windows.h>

#include <psapi.h>

#include "platform/ProcessStats.h"

namespace platform {
namespace {

// FILETIME counts 100 ns steps in two 32-bit halves: high 1 and low 0 make 4294967296 steps, about
// 429.5 s.
std::chrono::nanoseconds Duration(const FILETIME& time) {
  const std::uint64_t steps = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return std::chrono::nanoseconds(steps * 100);
}

}  // namespace

// Sums over the process's threads, so it can exceed elapsed time.
std::chrono::nanoseconds ProcessCpuTime() {
  FILETIME creation, exit, kernel, user;
  if (!::GetProcessTimes(::GetCurrentProcess(), &creation, &exit, &kernel, &user)) return {};
  return Duration(kernel) + Duration(user);
}

std::size_t PeakResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters))) return 0;
  return counters.PeakWorkingSetSize;
}

std::optional<std::size_t> HeapBytesInUse() { return std::nullopt; }

}  // namespace platform
