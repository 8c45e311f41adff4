#pragma once

// Little-endian fields of the on-disk structures, read from checked spans.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace ntfs {

template <typename T>
T ReadLittle(std::span<const std::byte> bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof(T));  // hosts are little-endian (x86-64)
  return value;
}

// A file reference: the record number in the low 48 bits, the record's
// sequence number in the high 16.
struct FileReference {
  std::uint64_t record = 0;
  std::uint16_t sequence = 0;

  // A base record's reference to its base: none.
  bool IsNone() const { return record == 0 && sequence == 0; }

  static FileReference From(std::uint64_t value) {
    return FileReference{value & 0xFFFF'FFFF'FFFFULL, static_cast<std::uint16_t>(value >> 48)};
  }
};

// Attribute types.
inline constexpr std::uint32_t kStandardInformation = 0x10;
inline constexpr std::uint32_t kAttributeList = 0x20;
inline constexpr std::uint32_t kFileName = 0x30;
inline constexpr std::uint32_t kData = 0x80;
inline constexpr std::uint32_t kReparsePoint = 0xC0;
inline constexpr std::uint32_t kIndexAllocation = 0xA0;
inline constexpr std::uint32_t kEndOfAttributes = 0xFFFF'FFFF;

// Records that the format reserves for its metafiles; the root directory is one of them.
inline constexpr std::uint64_t kRootRecord = 5;
inline constexpr std::uint64_t kFirstUserRecord = 16;

// A reparse tag with this bit stands for another name (a symbolic link, a
// junction, a mount point): the walk does not enter it.
inline constexpr std::uint32_t kNameSurrogateTag = 0x2000'0000;

}  // namespace ntfs
