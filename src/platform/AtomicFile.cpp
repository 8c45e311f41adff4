/*
 * Builds the temporary names used when a file is replaced whole, and the wait between tries.
 */
#include "platform/AtomicFile.h"

#include <cstdint>
#include <random>
#include <thread>

#include "platform/WindowsReplace.h"

namespace platform {

void PauseBeforeRetry() { std::this_thread::sleep_for(kWindowsReplacePause); }

std::string TemporaryNamePrefix(std::string_view name) {
  std::string prefix = ".";
  prefix.append(name).append(".tmp-");
  return prefix;
}

std::string NewTemporaryName(std::string_view name) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device device;
  std::uint64_t random = (std::uint64_t{device()} << 32) | device();
  std::string result = TemporaryNamePrefix(name);
  // 36^10 is below 2^64, so the 64 random bits suffice for ten digits, taken lowest first.
  for (int i = 0; i < 10; ++i, random /= 36) result += kDigits[random % 36];
  return result;
}

}  // namespace platform
