#pragma once

// Error codes as the Windows API defines them (winerror.h), for the
// decisions that are pure functions over the system's answers, built and
// tested everywhere.

#include <cstdint>

namespace platform::winerror {

inline constexpr std::uint32_t kInvalidFunction = 1;
inline constexpr std::uint32_t kFileNotFound = 2;
inline constexpr std::uint32_t kAccessDenied = 5;
inline constexpr std::uint32_t kSharingViolation = 32;
inline constexpr std::uint32_t kNotSupported = 50;
inline constexpr std::uint32_t kInvalidParameter = 87;
inline constexpr std::uint32_t kDirectoryNotEmpty = 145;
inline constexpr std::uint32_t kDirectoryNameInvalid = 267;

// How a file system or an older system refuses an information class it does
// not know (FAT, exFAT, some shares, Wine): the caller falls back to an older
// class, where an error about the file itself is reported as it is.
inline bool RefusesInformationClass(std::uint32_t error) {
  return error == kInvalidParameter || error == kNotSupported || error == kInvalidFunction;
}

}  // namespace platform::winerror
