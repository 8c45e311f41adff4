/*
 * Builds small NTFS volumes in memory, byte by byte, for a reader to be tested on. A RecordWriter
 * gathers attributes in the order they are added, and Finish wraps them in a file record with its
 * fixups applied. SyntheticVolume keeps such records by number, and Image lays them out along the
 * table's runs behind a boot sector; MemorySource then serves the bytes as a volume would. The
 * image is built from the records present at the time of the call, so they have to be put first.
 */
#include "SyntheticVolume.h"

#include <algorithm>
#include <cstring>

namespace ntfstest {
namespace {

// Grows the buffer with zeros when the field lies past its end, which lets AttributeList start
// from an empty one. The bytes are in the host's order, which matches NTFS on a little-endian
// machine. Callers name T to fix the field's width.
template <typename T>
void PutField(std::vector<std::byte>& bytes, std::size_t offset, T value) {
  if (bytes.size() < offset + sizeof(T)) bytes.resize(offset + sizeof(T));
  std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

void PutName(std::vector<std::byte>& bytes, std::size_t offset, const std::u16string& name) {
  for (std::size_t i = 0; i < name.size(); ++i) PutField<std::uint16_t>(bytes, offset + 2 * i, name[i]);
}

// Rounds up to a multiple of 8: 108 gives 112, and 112 stays.
std::size_t Aligned(std::size_t size) { return (size + 7) / 8 * 8; }

}  // namespace

// Appends a resident attribute: a header of 0x18 bytes, the name, then the value at the next
// multiple of 8. The byte at 8 stays zero, which marks it resident. For the name "seven.txt" the
// value has 0x42 + 18 = 84 bytes, so it starts at 24, ends at 108, and the attribute takes 112.
void RecordWriter::Attribute(std::uint32_t type, const std::vector<std::byte>& value, const std::u16string& name) {
  const std::size_t nameOffset = 0x18;
  const std::size_t valueOffset = Aligned(nameOffset + name.size() * 2);
  std::vector<std::byte> attribute(Aligned(valueOffset + value.size()));
  PutField<std::uint32_t>(attribute, 0, type);
  PutField<std::uint32_t>(attribute, 4, static_cast<std::uint32_t>(attribute.size()));
  PutField<std::uint8_t>(attribute, 9, static_cast<std::uint8_t>(name.size()));
  PutField<std::uint16_t>(attribute, 10, static_cast<std::uint16_t>(nameOffset));
  // The exact length, without the padding: 7 bytes of data fill an attribute of 32 bytes but still
  // count as 7.
  PutField<std::uint32_t>(attribute, 16, static_cast<std::uint32_t>(value.size()));
  PutField<std::uint16_t>(attribute, 20, static_cast<std::uint16_t>(valueOffset));
  PutName(attribute, nameOffset, name);
  std::copy(value.begin(), value.end(), attribute.begin() + static_cast<std::ptrdiff_t>(valueOffset));
  attributes_.insert(attributes_.end(), attribute.begin(), attribute.end());
}

RecordWriter& RecordWriter::StandardInformation(std::int64_t modifiedNtfsTime) {
  std::vector<std::byte> value(0x48);
  PutField<std::int64_t>(value, 0x08, modifiedNtfsTime);
  Attribute(0x10, value);
  return *this;
}

// The value is a fixed part of 0x42 bytes and then the name. Its length field is one byte and
// counts UTF-16 units, so 255 is the most it holds. The sizes and times within the value stay
// zero.
RecordWriter& RecordWriter::FileName(std::uint64_t parent, std::uint16_t parentSequence, const std::u16string& name,
                                     std::uint8_t space) {
  std::vector<std::byte> value(0x42 + name.size() * 2);
  PutField<std::uint64_t>(value, 0, Reference(parent, parentSequence));
  PutField<std::uint8_t>(value, 0x40, static_cast<std::uint8_t>(name.size()));
  PutField<std::uint8_t>(value, 0x41, space);
  PutName(value, 0x42, name);
  Attribute(0x30, value);
  return *this;
}

RecordWriter& RecordWriter::ResidentData(std::size_t size, const std::u16string& streamName) {
  Attribute(0x80, std::vector<std::byte>(size, std::byte{'d'}), streamName);
  return *this;
}

// The added byte leaves a zero after the pairs, so the list ends even if the caller's has no
// terminator. The three sizes (allocated, data, initialized) are all dataSize, not rounded to
// clusters. A lowestCluster above zero makes this a later piece of a stream begun elsewhere.
RecordWriter& RecordWriter::NonResidentData(std::uint64_t dataSize, const std::vector<std::byte>& pairs,
                                            std::uint64_t lowestCluster) {
  std::vector<std::byte> attribute(Aligned(0x40 + pairs.size() + 1));
  PutField<std::uint32_t>(attribute, 0, 0x80);
  PutField<std::uint32_t>(attribute, 4, static_cast<std::uint32_t>(attribute.size()));
  PutField<std::uint8_t>(attribute, 8, 1);
  PutField<std::uint64_t>(attribute, 0x10, lowestCluster);
  PutField<std::uint16_t>(attribute, 0x20, 0x40);
  PutField<std::uint64_t>(attribute, 0x28, dataSize);
  PutField<std::uint64_t>(attribute, 0x30, dataSize);
  PutField<std::uint64_t>(attribute, 0x38, dataSize);
  std::copy(pairs.begin(), pairs.end(), attribute.begin() + 0x40);
  attributes_.insert(attributes_.end(), attribute.begin(), attribute.end());
  return *this;
}

RecordWriter& RecordWriter::NonResidentSizes(std::uint32_t type, const std::u16string& name, std::uint16_t flags,
                                             std::uint64_t dataSize, std::uint64_t allocated,
                                             std::optional<std::uint64_t> compressed) {
  // The compressed size takes eight more header bytes at 0x40, so the name moves behind it.
  // Without that size the name itself starts at 0x40, which is why the field is written only when
  // given.
  const std::size_t nameOffset = compressed ? 0x48 : 0x40;
  const std::size_t pairsOffset = Aligned(nameOffset + name.size() * 2);
  std::vector<std::byte> attribute(Aligned(pairsOffset + 1));  // the pairs: their terminator only
  PutField<std::uint32_t>(attribute, 0, type);
  PutField<std::uint32_t>(attribute, 4, static_cast<std::uint32_t>(attribute.size()));
  PutField<std::uint8_t>(attribute, 8, 1);
  PutField<std::uint8_t>(attribute, 9, static_cast<std::uint8_t>(name.size()));
  PutField<std::uint16_t>(attribute, 10, static_cast<std::uint16_t>(nameOffset));
  PutField<std::uint16_t>(attribute, 12, flags);
  PutField<std::uint16_t>(attribute, 0x20, static_cast<std::uint16_t>(pairsOffset));
  PutField<std::uint64_t>(attribute, 0x28, allocated);
  PutField<std::uint64_t>(attribute, 0x30, dataSize);
  PutField<std::uint64_t>(attribute, 0x38, dataSize);
  if (compressed) PutField<std::uint64_t>(attribute, 0x40, *compressed);
  PutName(attribute, nameOffset, name);
  attributes_.insert(attributes_.end(), attribute.begin(), attribute.end());
  return *this;
}

RecordWriter& RecordWriter::ReparsePoint(std::uint32_t tag) {
  std::vector<std::byte> value(8);
  PutField<std::uint32_t>(value, 0, tag);
  Attribute(0xC0, value);
  return *this;
}

// Writes one entry of 0x20 bytes for each record, all of them with type 0x30, whatever the records
// hold.
RecordWriter& RecordWriter::AttributeList(const std::vector<std::pair<std::uint64_t, std::uint16_t>>& records) {
  std::vector<std::byte> value;
  for (const auto& [number, sequence] : records) {
    const std::size_t at = value.size();
    PutField<std::uint32_t>(value, at, 0x30);
    PutField<std::uint16_t>(value, at + 4, 0x20);
    PutField<std::uint64_t>(value, at + 0x10, Reference(number, sequence));
    // The last field ends at 0x18 within the entry; the resize pads it to the length stated at 4,
    // so the next entry starts where a reader steps to.
    value.resize(at + 0x20);
  }
  Attribute(0x20, value);
  return *this;
}

// Leaves the gathered attributes as they are, so one writer can finish several records. The fixup
// array at 0x30 holds the check value and one saved pair for each 512-byte stride: 3 entries, 6
// bytes, with the first attribute at the next multiple of 8.
std::vector<std::byte> RecordWriter::Finish(std::uint32_t number, std::uint16_t sequence, bool inUse, bool directory,
                                            std::uint64_t base) const {
  constexpr std::size_t kArray = 0x30, kFirst = 0x38;
  std::vector<std::byte> record(kSize);
  std::memcpy(record.data(), "FILE", 4);
  PutField<std::uint16_t>(record, 4, kArray);
  PutField<std::uint16_t>(record, 6, kSize / 512 + 1);
  PutField<std::uint16_t>(record, 0x10, sequence);
  PutField<std::uint16_t>(record, 0x14, kFirst);
  PutField<std::uint16_t>(record, 0x16, static_cast<std::uint16_t>((inUse ? 1 : 0) | (directory ? 2 : 0)));
  // The eight bytes are the end marker and its padding. The sum is stored before the cut, so it
  // can exceed the record's size.
  const std::size_t used = kFirst + attributes_.size() + 8;
  PutField<std::uint32_t>(record, 0x18, static_cast<std::uint32_t>(used));
  PutField<std::uint32_t>(record, 0x1C, kSize);
  PutField<std::uint64_t>(record, 0x20, base);
  PutField<std::uint32_t>(record, 0x2C, number);
  record.resize(std::max(kSize, used));  // too many attributes are cut off below, as damage
  std::copy(attributes_.begin(), attributes_.end(), record.begin() + kFirst);
  PutField<std::uint32_t>(record, kFirst + attributes_.size(), 0xFFFF'FFFF);
  record.resize(kSize);
  // Each stride's last two bytes go to the array, the check value takes their place.
  const std::uint16_t check = 0x0A0B;
  PutField<std::uint16_t>(record, kArray, check);
  for (std::size_t i = 0; i < kSize / 512; ++i) {
    // Runs last, once the attributes and end marker are in place, and saves each pair before the
    // check overwrites it. In a 1024-byte record the pairs at 510 and 1022 go to 0x32 and 0x34.
    std::memcpy(record.data() + kArray + 2 + 2 * i, record.data() + (i + 1) * 512 - 2, 2);
    PutField<std::uint16_t>(record, (i + 1) * 512 - 2, check);
  }
  return record;
}

// Encodes runs given as (clusters, first cluster), 13 bytes each and a closing zero. First
// clusters are stored as signed differences from the run before: after {64, 16}, a run {8, 4}
// stores -12, the bytes F4 FF FF FF. A difference must fit in 32 signed bits.
std::vector<std::byte> MappingPairs(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& runs) {
  std::vector<std::byte> pairs;
  std::int64_t previous = 0;
  for (const auto& [clusters, first] : runs) {
    const std::int64_t delta = static_cast<std::int64_t>(first) - previous;
    previous = static_cast<std::int64_t>(first);
    pairs.push_back(std::byte{0x48});  // eight bytes of length, four of offset
    for (int i = 0; i < 8; ++i) pairs.push_back(static_cast<std::byte>(clusters >> (8 * i)));
    for (int i = 0; i < 4; ++i) pairs.push_back(static_cast<std::byte>(static_cast<std::uint64_t>(delta) >> (8 * i)));
  }
  pairs.push_back(std::byte{0});
  return pairs;
}

// Each volume starts with record 0, which maps the table itself, and record 5, the root directory,
// which is its own parent. The body reads the member because the parameter has been moved from.
SyntheticVolume::SyntheticVolume(std::vector<std::pair<std::uint64_t, std::uint64_t>> tableRuns, std::uint64_t clusters)
    : tableRuns_(std::move(tableRuns)), clusters_(clusters) {
  std::uint64_t tableClusters = 0;
  for (const auto& run : tableRuns_) tableClusters += run.first;
  Put(0, RecordWriter()
             .StandardInformation(0)
             .FileName(5, 5, u"$MFT")
             .NonResidentData(tableClusters * kCluster, MappingPairs(tableRuns_))
             .Finish(0, 1, true, false));
  Put(5, RecordWriter().StandardInformation(0).FileName(5, 5, u".").Finish(5, 5, true, true));
}

// Finds the run that holds the record's first byte. With the single run {64, 16}, record 20 is
// 20480 bytes into the table, so it lies at 16 * 512 + 20480 = 28672. Runs need an even number of
// clusters, as Image writes a record of two clusters in one piece.
std::uint64_t SyntheticVolume::RecordOffset(std::uint32_t number) const {
  std::uint64_t offset = std::uint64_t{number} * RecordWriter::kSize;
  for (const auto& [clusters, first] : tableRuns_) {
    if (offset < clusters * kCluster) return first * kCluster + offset;
    offset -= clusters * kCluster;
  }
  // Past the table's end; Image leaves such a record out because no image is that large.
  return UINT64_MAX;
}

std::vector<std::byte> SyntheticVolume::Image() const {
  std::vector<std::byte> image(clusters_ * kCluster);
  std::memcpy(image.data() + 3, "NTFS    ", 8);
  PutField<std::uint16_t>(image, 0x0B, 512);
  PutField<std::uint8_t>(image, 0x0D, 1);
  // Counted in sectors, which equals the clusters only because a cluster is one sector here.
  PutField<std::uint64_t>(image, 0x28, clusters_);
  PutField<std::uint64_t>(image, 0x30, tableRuns_.front().second);
  PutField<std::int8_t>(image, 0x40, -10);  // 2^10-byte records
  PutField<std::uint16_t>(image, 0x1FE, 0xAA55);
  for (const auto& [number, record] : records_) {
    const std::uint64_t offset = RecordOffset(number);
    // The offset is compared first, so the subtraction cannot wrap. A record that would not fit
    // whole is left out, and its place stays zero.
    if (offset <= image.size() && record.size() <= image.size() - offset)
      std::copy(record.begin(), record.end(), image.begin() + offset);
  }
  return image;
}

// Reads the whole buffer or nothing. An empty read exactly at the end succeeds, and comparing with
// the bytes left avoids a sum that could overflow.
bool MemorySource::Read(std::uint64_t offset, std::span<std::byte> buffer) {
  if (offset > bytes_.size() || buffer.size() > bytes_.size() - offset) return false;
  std::memcpy(buffer.data(), bytes_.data() + offset, buffer.size());
  return true;
}

}  // namespace ntfstest
