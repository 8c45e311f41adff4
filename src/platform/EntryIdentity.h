#pragma once

#include <compare>
#include <cstdint>
#include <optional>

namespace platform {

// Names one entry on this machine for as long as it exists. POSIX: device,
// inode and birth time, which tells a new file from a removed one whose inode
// number it got; Windows: volume serial number and 128-bit file ID.
struct EntryIdentity {
  std::uint64_t volume = 0;
  // Windows: the upper half of the file ID. POSIX: the birth time in
  // nanoseconds, 0 where the file system keeps none.
  std::uint64_t fileHigh = 0;
  std::uint64_t file = 0;

  auto operator<=>(const EntryIdentity&) const = default;
};

// An identity folded into one number for records kept by the million (the
// nodes of an analysed tree); 0 for none. Each step of the fold is a
// bijection, so entries of one volume that differ only in `file` (every
// entry of one walk on Windows' NTFS, or on a POSIX file system without
// birth times) never share a digest; any others do by chance once in 2^64.
inline std::uint64_t IdentityDigest(const std::optional<EntryIdentity>& identity) {
  if (!identity) return 0;
  const auto mix = [](std::uint64_t x) {  // splitmix64's finaliser
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
    return x ^ (x >> 31);
  };
  const std::uint64_t digest = mix(mix(mix(identity->volume) ^ identity->fileHigh) ^ identity->file);
  return digest == 0 ? 1 : digest;
}

}  // namespace platform
