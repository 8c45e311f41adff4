#include "platform/WindowsDisposition.h"

namespace platform {
namespace {

constexpr std::uint32_t kInvalidFunction = 1;
constexpr std::uint32_t kNotSupported = 50;
constexpr std::uint32_t kInvalidParameter = 87;
constexpr std::uint32_t kDirectoryNotEmpty = 145;

bool RefusesPosixSemantics(std::uint32_t error) {
  return error == kInvalidParameter || error == kNotSupported || error == kInvalidFunction;
}

}  // namespace

std::uint32_t MarkWindowsEntryForDeletion(const WindowsDispositionCalls& calls, bool directory) {
  const std::uint32_t posix = calls.markPosix();
  if (!RefusesPosixSemantics(posix)) return posix;
  std::uint32_t error = calls.markClassic();
  for (int retry = 0; directory && error == kDirectoryNotEmpty && retry < kWindowsDispositionRetries; ++retry) {
    calls.pause();
    error = calls.markClassic();
  }
  return error;
}

}  // namespace platform
