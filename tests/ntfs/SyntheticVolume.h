#pragma once

// Small NTFS volumes written in memory, record by record, for tests and the
// fuzz target: each field as the format's documentation lays it out.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ntfs/ByteSource.h"

namespace ntfstest {

// One file record, attributes added in the order they are to be stored.
class RecordWriter {
 public:
  static constexpr std::size_t kSize = 1024;

  RecordWriter& StandardInformation(std::int64_t modifiedNtfsTime);
  // `space`: 0 POSIX, 1 Win32, 2 DOS, 3 Win32 and DOS.
  RecordWriter& FileName(std::uint64_t parent, std::uint16_t parentSequence, const std::u16string& name,
                         std::uint8_t space = 1);
  RecordWriter& ResidentData(std::size_t size, const std::u16string& streamName = u"");
  // A non-resident data attribute whose extent starts at `lowestCluster`.
  RecordWriter& NonResidentData(std::uint64_t dataSize, const std::vector<std::byte>& pairs,
                                std::uint64_t lowestCluster = 0);
  // A non-resident attribute of `type` without runs, its header carrying
  // these sizes; with a compressed size, the longer header of a compressed
  // or sparse attribute (`flags` 0x0001, 0x8000).
  RecordWriter& NonResidentSizes(std::uint32_t type, const std::u16string& name, std::uint16_t flags,
                                 std::uint64_t dataSize, std::uint64_t allocated,
                                 std::optional<std::uint64_t> compressed = std::nullopt);
  RecordWriter& ReparsePoint(std::uint32_t tag);
  // A resident attribute list naming `records` (number, sequence) for a file name each.
  RecordWriter& AttributeList(const std::vector<std::pair<std::uint64_t, std::uint16_t>>& records);

  // The stored bytes, fixups applied. `base` is the base record's reference for an extension.
  std::vector<std::byte> Finish(std::uint32_t number, std::uint16_t sequence, bool inUse, bool directory,
                                std::uint64_t base = 0) const;

 private:
  void Attribute(std::uint32_t type, const std::vector<std::byte>& value, const std::u16string& name = u"");
  std::vector<std::byte> attributes_;
};

// Mapping pairs for runs of (clusters, first cluster), absolute clusters.
std::vector<std::byte> MappingPairs(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& runs);

inline std::uint64_t Reference(std::uint64_t record, std::uint16_t sequence) {
  return record | (std::uint64_t{sequence} << 48);
}

// A volume of 512-byte clusters and 1024-byte records. The file table lies in
// the runs given (clusters, first cluster); record 0 describes them, and the
// root directory (record 5) is there unless replaced.
class SyntheticVolume {
 public:
  static constexpr std::uint32_t kCluster = 512;

  explicit SyntheticVolume(std::vector<std::pair<std::uint64_t, std::uint64_t>> tableRuns,
                           std::uint64_t clusters = 4096);
  void Put(std::uint32_t number, std::vector<std::byte> record) { records_[number] = std::move(record); }
  std::vector<std::byte> Image() const;
  // Where record `number` lies in the image.
  std::uint64_t RecordOffset(std::uint32_t number) const;

 private:
  std::vector<std::pair<std::uint64_t, std::uint64_t>> tableRuns_;
  std::uint64_t clusters_;
  std::map<std::uint32_t, std::vector<std::byte>> records_;
};

// A byte source over memory; like a volume handle, it may read concurrently
// and report the sizes a system would.
class MemorySource : public ntfs::ByteSource {
 public:
  explicit MemorySource(std::span<const std::byte> bytes, bool concurrent = false,
                        std::optional<ntfs::ReportedSizes> sizes = std::nullopt)
      : bytes_(bytes), concurrent_(concurrent), sizes_(sizes) {}
  bool Read(std::uint64_t offset, std::span<std::byte> buffer) override;
  bool ReadsConcurrently() const override { return concurrent_; }
  std::optional<ntfs::ReportedSizes> SystemSizes() const override { return sizes_; }

 private:
  std::span<const std::byte> bytes_;
  bool concurrent_;
  std::optional<ntfs::ReportedSizes> sizes_;
};

}  // namespace ntfstest
