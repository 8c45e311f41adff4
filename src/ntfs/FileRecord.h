#pragma once

// One record of the file table: its fixups, and the attributes the analysis
// needs, every one bound-checked against the record.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ntfs/DataRuns.h"
#include "ntfs/Layout.h"

namespace ntfs {

enum class RecordState {
  Empty,     // never written: no record here
  Damaged,   // not a record, a torn write (its fixups do not match) or attributes out of bounds
  NotInUse,  // a deleted file's record
  InUse,
};

// A name of the record's file in a directory, as a span of the record.
struct RecordName {
  FileReference parent;
  std::size_t offset = 0;  // of the name's UTF-16 units in the record
  std::size_t units = 0;
};

// A non-resident attribute's extent as the record describes it.
struct NonResidentValue {
  std::span<const std::byte> pairs;  // its mapping pairs
  std::uint64_t dataSize = 0;
  // The clusters' bytes it takes: for a compressed or sparse attribute the
  // compressed size where the header carries it, else the allocated size.
  std::uint64_t allocated = 0;
};

struct ParsedRecord {
  RecordState state = RecordState::Empty;
  std::uint16_t sequence = 0;
  FileReference base;  // none for a base record
  bool directory = false;
  std::optional<std::int64_t> modified;  // seconds since 1970-01-01 UTC
  std::optional<std::int64_t> dataSize;  // of the unnamed data stream, from its first extent
  // The unnamed data stream's bytes on the volume, from its first extent (a
  // resident stream: its length, kept in the record).
  std::optional<std::int64_t> dataAllocated;
  bool dataResident = false;
  // A directory's index allocation ($I30) on the volume, from its first extent.
  std::optional<std::int64_t> indexAllocated;
  std::optional<std::uint32_t> reparseTag;
  bool hasAttributeList = false;
  std::vector<RecordName> names;  // Win32 and POSIX names; DOS aliases are left out
  // The records a resident attribute list names, the record itself left out.
  std::vector<FileReference> listed;
  // An attribute list or reparse point too large to be kept in the record.
  std::optional<NonResidentValue> attributeList;
  std::optional<NonResidentValue> reparsePoint;
  // The unnamed data stream's extents in this record, for the file table's own record.
  struct DataExtent {
    std::uint64_t lowestCluster = 0;
    std::span<const std::byte> pairs;
  };
  std::vector<DataExtent> dataExtents;

  void Clear();
};

// Applies the update-sequence fixups of `record` in place: false for a torn
// or damaged record, whose bytes are then not to be trusted.
bool ApplyFixups(std::span<std::byte> record);

// Reads the record `number` (a whole record, as stored) into `parsed`,
// applying its fixups first.
void ParseRecord(std::span<std::byte> record, std::uint64_t number, ParsedRecord& parsed);

// A name's units as text (WTF-8, so a lone surrogate keeps its own spelling).
std::string NameText(std::span<const std::byte> record, const RecordName& name);
// The same appended to `text`.
void AppendNameText(std::string& text, std::span<const std::byte> record, const RecordName& name);

// The records an attribute list's entries lie in, other than `self`; false
// when an entry runs past the list.
bool ReadAttributeList(std::span<const std::byte> list, std::uint64_t self, std::vector<FileReference>& listed);

// Seconds since 1970-01-01 UTC of an NTFS time (100 ns units since 1601).
std::int64_t UnixSeconds(std::int64_t ntfsTime);

}  // namespace ntfs
