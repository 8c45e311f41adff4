/*
 * Parses one file record of the NTFS file table into a ParsedRecord that the caller supplies and
 * can reuse. ParseRecord checks the signature, undoes the fixups in place, checks the header and
 * then walks the attributes: ReadAttribute checks the bounds of each and TakeAttribute keeps what
 * is wanted of it. The state is Damaged until the walk reaches the end marker, so an early return
 * needs no clean-up, but may leave some fields filled. Names are kept as positions in the record
 * and become text only when NameText or AppendNameText is called with that record's bytes.
 */
#include "ntfs/FileRecord.h"

#include <algorithm>
#include <cstring>

#include "platform/Wtf8.h"

namespace ntfs {
namespace {

// Fixups protect every 512 bytes of a record, whatever the sector size.
constexpr std::size_t kFixupStride = 512;

constexpr std::uint16_t kInUse = 0x0001;
constexpr std::uint16_t kIsDirectory = 0x0002;
constexpr std::uint8_t kDosNamespace = 2;
constexpr std::size_t kFileNameHeader = 0x42;
constexpr std::size_t kResidentHeader = 0x18;
constexpr std::size_t kNonResidentHeader = 0x40;
// A compressed or sparse attribute's header goes on to its compressed size.
constexpr std::size_t kCompressedHeader = 0x48;
// Either flag means that the header may carry the extra size field.
constexpr std::uint16_t kCompressedOrSparse = 0x0001 | 0x8000;
constexpr char16_t kDirectoryIndexName[] = u"$I30";

bool AllZero(std::span<const std::byte> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; });
}

// One attribute after its bounds were checked. The spans point into the record, so they last only
// as long as its buffer; `resident` tells whether `value` or the two fields after it are filled.
struct Attribute {
  std::uint32_t type = 0;
  bool resident = true;
  bool named = false;
  std::span<const std::byte> name;   // its UTF-16 units
  std::span<const std::byte> value;  // resident only
  std::uint64_t lowestCluster = 0;   // non-resident only
  NonResidentValue nonResident;
};

// The attribute at `at` of a record whose attributes end at `used`; false when
// it does not lie whole within them.
bool ReadAttribute(std::span<const std::byte> record, std::size_t at, std::size_t used, Attribute& attribute,
                   std::size_t& length) {
  // The caller keeps `at` no greater than `used`, so the subtraction cannot wrap. Sixteen bytes
  // cover the fields common to both forms, which are read before the form is known.
  if (used - at < 16) return false;
  attribute.type = ReadLittle<std::uint32_t>(record, at);
  length = ReadLittle<std::uint32_t>(record, at + 4);
  // The minimum length also makes the walk advance by at least 24 bytes each time, so it must end.
  if (length < kResidentHeader || length % 8 != 0 || length > used - at) return false;
  const auto bytes = record.subspan(at, length);
  attribute.resident = ReadLittle<std::uint8_t>(bytes, 8) == 0;
  const std::size_t nameUnits = ReadLittle<std::uint8_t>(bytes, 9);
  const std::size_t nameOffset = ReadLittle<std::uint16_t>(bytes, 10);
  // Compared by subtraction after the offset itself is checked, so that neither test can wrap. One
  // byte holds the count of units, each of two bytes.
  if (nameUnits > 0 && (nameOffset > length || nameUnits * 2 > length - nameOffset)) return false;
  attribute.named = nameUnits > 0;
  if (attribute.named) attribute.name = bytes.subspan(nameOffset, nameUnits * 2);
  if (attribute.resident) {
    const std::size_t valueLength = ReadLittle<std::uint32_t>(bytes, 16);
    const std::size_t valueOffset = ReadLittle<std::uint16_t>(bytes, 20);
    if (valueOffset > length || valueLength > length - valueOffset) return false;
    attribute.value = bytes.subspan(valueOffset, valueLength);
    return true;
  }
  if (length < kNonResidentHeader) return false;
  attribute.lowestCluster = ReadLittle<std::uint64_t>(bytes, 16);
  const std::size_t pairsOffset = ReadLittle<std::uint16_t>(bytes, 32);
  if (pairsOffset < kNonResidentHeader || pairsOffset > length) return false;
  const auto dataSize = ReadLittle<std::uint64_t>(bytes, 48);
  const bool compressed = (ReadLittle<std::uint16_t>(bytes, 12) & kCompressedOrSparse) != 0;
  // The field at 64 exists only when the pairs start at 0x48 or later; otherwise those bytes could
  // be the pairs themselves, and the size at 40 is used.
  const auto allocated = ReadLittle<std::uint64_t>(bytes, compressed && pairsOffset >= kCompressedHeader ? 64 : 40);
  // Both sizes are later cast to signed 64-bit values, where anything larger would turn negative.
  if (dataSize > static_cast<std::uint64_t>(INT64_MAX) || allocated > static_cast<std::uint64_t>(INT64_MAX)) {
    return false;
  }
  attribute.nonResident = NonResidentValue{bytes.subspan(pairsOffset), dataSize, allocated};
  return true;
}

// Takes what the analysis needs from one attribute; false when its value is damaged.
bool TakeAttribute(const Attribute& attribute, std::span<const std::byte> record, std::uint64_t number,
                   ParsedRecord& parsed) {
  switch (attribute.type) {
    case kStandardInformation:
      if (!attribute.resident || attribute.value.size() < 0x24) return false;
      parsed.modified = UnixSeconds(ReadLittle<std::int64_t>(attribute.value, 0x08));
      return true;
    case kFileName: {
      if (!attribute.resident || attribute.value.size() < kFileNameHeader) return false;
      const std::size_t units = ReadLittle<std::uint8_t>(attribute.value, 0x40);
      // The length counts UTF-16 units: a name of 5 needs 0x42 + 10 = 76 bytes of value.
      if (units == 0 || kFileNameHeader + units * 2 > attribute.value.size()) return false;
      // A name in the DOS namespace alone is passed over, not an error; the file's long name comes
      // in an attribute of its own.
      if (ReadLittle<std::uint8_t>(attribute.value, 0x41) == kDosNamespace) return true;
      // Counted from the record's start, not the value's, so that the name can be found again with
      // only the record at hand.
      const auto offset = static_cast<std::size_t>(attribute.value.data() - record.data()) + kFileNameHeader;
      parsed.names.push_back(
          RecordName{FileReference::From(ReadLittle<std::uint64_t>(attribute.value, 0)), offset, units});
      return true;
    }
    case kData:
      if (attribute.named) return true;  // named streams are not the file's size
      if (attribute.resident) {
        parsed.dataSize = static_cast<std::int64_t>(attribute.value.size());
        parsed.dataAllocated = parsed.dataSize;
        parsed.dataResident = true;
      } else {
        // A stream split over several attributes has its sizes only in the piece that starts at
        // cluster 0. The other pieces add just their extent, in the order they are met.
        if (attribute.lowestCluster == 0) {
          parsed.dataSize = static_cast<std::int64_t>(attribute.nonResident.dataSize);
          parsed.dataAllocated = static_cast<std::int64_t>(attribute.nonResident.allocated);
        }
        parsed.dataExtents.push_back({attribute.lowestCluster, attribute.nonResident.pairs});
      }
      return true;
    case kIndexAllocation:
      // Only the directory's own index counts, known by its four-unit name, and only its first
      // piece, which holds the size.
      if (!attribute.resident && attribute.lowestCluster == 0 && attribute.name.size() == 8 &&
          std::memcmp(attribute.name.data(), kDirectoryIndexName, 8) == 0) {
        parsed.indexAllocated = static_cast<std::int64_t>(attribute.nonResident.allocated);
      }
      return true;
    case kReparsePoint:
      if (attribute.resident) {
        if (attribute.value.size() < 4) return false;
        parsed.reparseTag = ReadLittle<std::uint32_t>(attribute.value, 0);
      } else if (attribute.lowestCluster == 0) {
        parsed.reparsePoint = attribute.nonResident;
      }
      return true;
    case kAttributeList:
      // Set for both forms, since a resident list may name no other record and leave `listed`
      // empty. A non-resident one is only noted here, as its entries lie outside the record.
      parsed.hasAttributeList = true;
      if (!attribute.resident) {
        parsed.attributeList = attribute.nonResident;
        return true;
      }
      return ReadAttributeList(attribute.value, number, parsed.listed);
    default: return true;
  }
}

}  // namespace

// Resets each field that parsing may set, so that one ParsedRecord can serve record after record.
// A field added to the parser must be reset here too, or the previous record's value would show
// through.
void ParsedRecord::Clear() {
  state = RecordState::Empty;
  sequence = 0;
  base = {};
  directory = false;
  modified.reset();
  dataSize.reset();
  dataAllocated.reset();
  dataResident = false;
  indexAllocated.reset();
  reparseTag.reset();
  hasAttributeList = false;
  names.clear();
  listed.clear();
  attributeList.reset();
  reparsePoint.reset();
  dataExtents.clear();
}

// Restores the last two bytes of each 512-byte stride, which on disk hold a check value, from the
// array in the header. The array has the check value first and then one entry for each stride: a
// 1024-byte record has 2 strides and a count of 3.
bool ApplyFixups(std::span<std::byte> record) {
  if (record.size() < kFixupStride || record.size() % kFixupStride != 0) return false;
  const std::size_t arrayOffset = ReadLittle<std::uint16_t>(record, 4);
  const std::size_t count = ReadLittle<std::uint16_t>(record, 6);
  const std::size_t strides = record.size() / kFixupStride;
  if (count != strides + 1 || arrayOffset % 2 != 0 || arrayOffset < 0x28 || arrayOffset + 2 * count > kFixupStride) {
    return false;
  }
  const auto check = ReadLittle<std::uint16_t>(record, arrayOffset);
  // All strides are compared before any is changed, so a record that fails is left as it was. A
  // differing value means that the strides were not written together.
  for (std::size_t i = 0; i < strides; ++i) {
    const std::size_t end = (i + 1) * kFixupStride - 2;
    if (ReadLittle<std::uint16_t>(record, end) != check) return false;
  }
  // Entry 0 is the check value, so stride i takes entry i + 1: for stride 0, bytes 510 and 511
  // come from arrayOffset + 2.
  for (std::size_t i = 0; i < strides; ++i) {
    std::memcpy(record.data() + (i + 1) * kFixupStride - 2, record.data() + arrayOffset + 2 * (i + 1), 2);
  }
  return true;
}

// Changes `record` through its fixups, so a buffer should be parsed once: a second pass would
// usually miss the check values and report damage.
void ParseRecord(std::span<std::byte> record, std::uint64_t number, ParsedRecord& parsed) {
  parsed.Clear();
  if (record.size() < kFixupStride) {
    parsed.state = RecordState::Damaged;
    return;
  }
  if (std::memcmp(record.data(), "FILE", 4) != 0) {
    // Looking at four bytes first spares a scan of the whole record when it plainly isn't blank.
    parsed.state = AllZero(record.first(4)) && AllZero(record) ? RecordState::Empty : RecordState::Damaged;
    return;
  }
  parsed.state = RecordState::Damaged;
  if (!ApplyFixups(record)) return;
  const auto flags = ReadLittle<std::uint16_t>(record, 0x16);
  // Read before the in-use test, so that a freed record still reports its sequence.
  parsed.sequence = ReadLittle<std::uint16_t>(record, 0x10);
  if ((flags & kInUse) == 0) {
    parsed.state = RecordState::NotInUse;
    return;
  }
  const std::size_t firstAttribute = ReadLittle<std::uint16_t>(record, 0x14);
  const std::size_t used = ReadLittle<std::uint32_t>(record, 0x18);
  // These bounds give the walk its starting rule, at <= used <= record.size(), which ReadAttribute
  // then preserves by refusing a length beyond `used`.
  if (used > record.size() || firstAttribute < 0x30 || firstAttribute > used) return;
  // A record keeps its own number from version 3.1 on: one found elsewhere is misplaced.
  if (ReadLittle<std::uint16_t>(record, 4) >= 0x30 &&
      ReadLittle<std::uint32_t>(record, 0x2C) != (number & 0xFFFF'FFFF)) {
    return;
  }
  parsed.base = FileReference::From(ReadLittle<std::uint64_t>(record, 0x20));
  parsed.directory = (flags & kIsDirectory) != 0;
  const std::span<const std::byte> bytes = record;
  for (std::size_t at = firstAttribute;;) {
    // Attributes that run up to `used` without an end marker count as damage.
    if (used - at < 4) return;
    if (ReadLittle<std::uint32_t>(bytes, at) == kEndOfAttributes) break;
    Attribute attribute;
    std::size_t length = 0;
    if (!ReadAttribute(bytes, at, used, attribute, length)) return;
    if (!TakeAttribute(attribute, bytes, number, parsed)) return;
    at += length;
  }
  parsed.state = RecordState::InUse;
}

std::string NameText(std::span<const std::byte> record, const RecordName& name) {
  std::string text;
  AppendNameText(text, record, name);
  return text;
}

void AppendNameText(std::string& text, std::span<const std::byte> record, const RecordName& name) {
  // Most names are ASCII: those are copied unit by unit, with no conversion.
  const std::byte* units = record.data() + name.offset;
  if (name.units <= 255) {  // as a name's length field allows
    // Four units at a time: their low bytes are the text when no unit is above 0x7F.
    char ascii[256];
    // Gathers the bits of all units, so that one test at the end decides for the whole name.
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 4 <= name.units; i += 4) {
      std::uint64_t four = 0;
      std::memcpy(&four, units + 2 * i, 8);
      any |= four;
      // On a little-endian machine unit j sits at bit 16 * j, and the cast keeps its low byte. A
      // name of 10 units takes two rounds here and leaves 2 for the loop below.
      for (std::size_t j = 0; j < 4; ++j) ascii[i + j] = static_cast<char>(four >> (16 * j));
    }
    for (; i < name.units; ++i) {
      const auto unit = ReadLittle<std::uint16_t>(record, name.offset + 2 * i);
      any |= unit;
      ascii[i] = static_cast<char>(unit);
    }
    // The mask picks bits 7 to 15 of each unit. An é, 0x00E9, leaves 0x0080 and sends the name to
    // the conversion; the bytes gathered in `ascii` are then dropped.
    if ((any & 0xFF80'FF80'FF80'FF80ULL) == 0) {
      text.append(ascii, name.units);
      return;
    }
  }
  // Copied first, because the units in the record need not be aligned for char16_t.
  std::u16string wide(name.units, u'\0');
  std::memcpy(wide.data(), units, name.units * 2);
  text += platform::Utf16ToWtf8(wide);
}

// Collects the other records that hold attributes of this file. Entries are added to `listed`
// without clearing it, and those added before a damaged entry stay.
bool ReadAttributeList(std::span<const std::byte> list, std::uint64_t self, std::vector<FileReference>& listed) {
  constexpr std::size_t kEntryHeader = 0x1A;
  for (std::size_t at = 0; at < list.size();) {
    if (list.size() - at < kEntryHeader) return false;
    const std::size_t length = ReadLittle<std::uint16_t>(list, at + 4);
    if (length < kEntryHeader || length > list.size() - at) return false;
    const auto reference = FileReference::From(ReadLittle<std::uint64_t>(list, at + 0x10));
    // A record appears once for each of its attributes in the list, so repeats are dropped, as is
    // the record itself. Only the number is compared: the first reference's sequence is the one
    // kept.
    if (reference.record != self && std::none_of(listed.begin(), listed.end(), [&](const FileReference& r) {
          return r.record == reference.record;
        })) {
      listed.push_back(reference);
    }
    at += length;
  }
  return true;
}

// Converts a count of 100-nanosecond units since 1601 to whole seconds since 1970, negative for
// earlier times.
std::int64_t UnixSeconds(std::int64_t ntfsTime) {
  constexpr std::int64_t kUnitsPerSecond = 10'000'000;
  constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
  std::int64_t seconds = ntfsTime / kUnitsPerSecond;
  // Division rounds toward zero, so a negative remainder takes one second more to round down: -1
  // gives 0, then -1.
  if (ntfsTime % kUnitsPerSecond < 0) --seconds;
  return seconds - kSecondsFrom1601To1970;
}

}  // namespace ntfs
