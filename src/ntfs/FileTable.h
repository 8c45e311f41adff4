#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ntfs/BootSector.h"
#include "ntfs/ByteSource.h"
#include "platform/LargeArray.h"
#include "platform/Result.h"

namespace ntfs {

// What the reader met that it could not use; nothing of it is guessed at.
struct ReaderCounts {
  std::int64_t damagedRecords = 0;          // torn writes, not records, attributes out of bounds
  std::int64_t unreadableRecords = 0;       // the source could not give their bytes
  std::int64_t unplacedNames = 0;           // names whose directory is not there (or is not the one they named)
  std::int64_t unreachableDirectories = 0;  // cut off from the root, in a loop, or reached twice
};

enum class RecordKind : std::uint8_t { None, Base, Extension };

// What the analysis keeps of one record, extension records merged into their
// base. Held for every record of the table: kept to 32 bytes.
struct TableEntry {
  std::int64_t size = 0;  // of the unnamed data stream
  // Its space on disk as the walk of the mounted volume counts it: a file's
  // unnamed data stream's, a directory's index's.
  std::int64_t allocated = 0;
  std::int64_t modified = 0;  // seconds since 1970-01-01 UTC
  std::uint32_t reparseTag = 0;
  std::uint16_t sequence = 0;
  RecordKind kind = RecordKind::None;
  bool directory : 1 = false;
  bool reparse : 1 = false;
  bool hasData : 1 = false;
};
static_assert(sizeof(TableEntry) == 32);

// A name of a file in a directory. Held for every name: kept to 16 bytes.
struct TableName {
  std::uint32_t owner = 0;  // the file's base record
  std::uint32_t parent = 0;
  std::uint16_t parentSequence = 0;
  std::uint16_t textLength = 0;  // at most 255 UTF-16 units, three bytes each
  std::uint32_t textOffset = 0;  // in FileTable::text
};
static_assert(sizeof(TableName) == 16);

// The whole file table in memory: every in-use record's size, time, type and names.
struct FileTable {
  VolumeGeometry geometry;
  platform::LargeVector<TableEntry> entries;  // by record number
  platform::LargeVector<TableName> names;
  platform::LargeString text;  // the names' texts, one after another
  ReaderCounts counts;
  std::int64_t recordsRead = 0;

  std::string_view Text(const TableName& name) const { return {text.data() + name.textOffset, name.textLength}; }
  // Whether `record` is an in-use directory whose sequence number is `sequence`.
  bool IsDirectory(std::uint64_t record, std::uint16_t sequence) const;
};

// Reads the volume's boot sector and its whole file table, the table read
// through its own data runs. Fails when the volume is not NTFS, its boot
// sector's sizes are not those the system reports, or the table's own record
// cannot be read, or its names' texts take more than 4 GiB (the caller may
// walk the volume then); any other record that cannot be used is counted. The
// records are parsed on `threads` threads, the caller's among them, each
// reading its own chunks (one at a time unless the source reads concurrently).
// The table does not depend on their number.
platform::Result<FileTable> ReadFileTable(ByteSource& source, int threads = 1);

// The byte offset on the volume of record `number`, for tools that look at
// one record; nothing when the table does not reach it.
platform::Result<std::uint64_t> RecordOffset(ByteSource& source, std::uint64_t number);

}  // namespace ntfs
