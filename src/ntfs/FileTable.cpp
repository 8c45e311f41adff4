#include "ntfs/FileTable.h"

#include <algorithm>
#include <optional>

#include "ntfs/FileRecord.h"

namespace ntfs {
namespace {

// Reads of the table are this large: few calls, and a torn record costs only itself.
constexpr std::size_t kChunkBytes = 4 << 20;
// An attribute list or reparse point larger than this is damage, not data.
constexpr std::uint64_t kMaxAttributeBytes = 16 << 20;

platform::Error Unreadable(const std::string& what) { return platform::Error("not a readable NTFS volume: " + what); }

// The file table, read through the runs of its own record.
struct TableLayout {
  VolumeGeometry geometry;
  std::optional<RunReader> reader;
  std::uint64_t records = 0;
};

// One extent of the table's data, decoded.
struct TableExtent {
  std::uint64_t lowestCluster;
  std::vector<Run> runs;
};

bool TakeExtents(const ParsedRecord& parsed, std::uint64_t volumeClusters, std::vector<TableExtent>& extents) {
  for (const auto& extent : parsed.dataExtents) {
    TableExtent decoded{extent.lowestCluster, {}};
    if (!DecodeRuns(extent.pairs, volumeClusters, decoded.runs)) return false;
    extents.push_back(std::move(decoded));
  }
  return true;
}

// The runs of the extents that follow each other from the first cluster on;
// what lies after a gap cannot be placed.
std::vector<Run> JoinExtents(std::vector<TableExtent>& extents) {
  std::sort(extents.begin(), extents.end(),
            [](const TableExtent& a, const TableExtent& b) { return a.lowestCluster < b.lowestCluster; });
  std::vector<Run> runs;
  std::uint64_t mapped = 0;
  for (const TableExtent& extent : extents) {
    if (extent.lowestCluster != mapped) break;
    for (const Run& run : extent.runs) mapped += run.clusters;
    runs.insert(runs.end(), extent.runs.begin(), extent.runs.end());
  }
  return runs;
}

platform::Result<TableLayout> ReadLayout(ByteSource& source) {
  std::vector<std::byte> sector(kBootSectorSize);
  if (!source.Read(0, sector)) return Unreadable("its boot sector cannot be read");
  auto geometry = ParseBootSector(sector);
  if (!geometry) return Unreadable("no NTFS boot sector");
  // The volume's last sector holds the boot sector's copy: a source that
  // cannot give it is not the volume the boot sector describes, and its
  // figures would bound nothing.
  if (!source.Read(geometry->totalBytes - kBootSectorSize, sector)) {
    return Unreadable("it is smaller than its boot sector says");
  }
  const std::uint64_t volumeClusters = geometry->totalBytes / geometry->bytesPerCluster;

  std::vector<std::byte> record(geometry->bytesPerRecord);
  if (!source.Read(geometry->mftOffset, record)) return Unreadable("the file table cannot be read");
  ParsedRecord parsed;
  ParseRecord(record, 0, parsed);
  if (parsed.state != RecordState::InUse || !parsed.dataSize || parsed.dataExtents.empty()) {
    return Unreadable("the file table's own record is damaged");
  }
  if (parsed.attributeList) return Unreadable("the file table's attribute list is not resident");
  const auto tableBytes = static_cast<std::uint64_t>(*parsed.dataSize);
  std::vector<TableExtent> extents;
  if (!TakeExtents(parsed, volumeClusters, extents)) return Unreadable("the file table's data runs are damaged");

  // A table fragmented beyond one record keeps its further extents in the
  // records its attribute list names, found through the extents known so far.
  TableLayout layout{*geometry, std::nullopt, 0};
  layout.reader.emplace(source, geometry->bytesPerCluster, JoinExtents(extents));
  const std::vector<FileReference> listed = parsed.listed;
  const std::uint16_t tableSequence = parsed.sequence;
  for (const FileReference& reference : listed) {
    if (reference.record > UINT32_MAX || !layout.reader->Read(reference.record * geometry->bytesPerRecord, record)) {
      continue;
    }
    ParseRecord(record, reference.record, parsed);
    if (parsed.state != RecordState::InUse || parsed.base.record != 0 || parsed.base.sequence != tableSequence ||
        parsed.sequence != reference.sequence) {
      continue;
    }
    if (!TakeExtents(parsed, volumeClusters, extents)) return Unreadable("the file table's data runs are damaged");
  }
  if (!listed.empty()) layout.reader.emplace(source, geometry->bytesPerCluster, JoinExtents(extents));
  layout.records = std::min(tableBytes, layout.reader->MappedBytes()) / geometry->bytesPerRecord;
  return layout;
}

class TableReader {
 public:
  TableReader(ByteSource& source, TableLayout& layout, FileTable& table)
      : source_(source), layout_(layout), table_(table) {}

  void ReadAll() {
    const std::size_t recordSize = layout_.geometry.bytesPerRecord;
    const std::size_t perChunk = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(layout_.records, 1, std::max<std::size_t>(1, kChunkBytes / recordSize)));
    std::vector<std::byte> chunk(perChunk * recordSize);
    table_.entries.resize(layout_.records);
    for (std::uint64_t first = 0; first < layout_.records; first += perChunk) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(perChunk, layout_.records - first));
      const auto bytes = std::span(chunk).first(count * recordSize);
      const bool whole = layout_.reader->Read(first * recordSize, bytes);
      for (std::size_t i = 0; i < count; ++i) {
        auto record = bytes.subspan(i * recordSize, recordSize);
        // After a failed read, each record is tried alone, so that a bad sector costs only its records.
        if (!whole && !layout_.reader->Read((first + i) * recordSize, record)) {
          ++table_.counts.unreadableRecords;
          continue;
        }
        Take(record, first + i);
      }
    }
    Resolve();
  }

 private:
  void Take(std::span<std::byte> record, std::uint64_t number) {
    ParseRecord(record, number, parsed_);
    ++table_.recordsRead;
    if (parsed_.state == RecordState::Damaged) ++table_.counts.damagedRecords;
    if (parsed_.state != RecordState::InUse) return;
    TableEntry& entry = table_.entries[number];
    entry.sequence = parsed_.sequence;
    entry.directory = parsed_.directory;
    entry.modified = parsed_.modified.value_or(0);
    if (parsed_.dataSize) {
      entry.size = *parsed_.dataSize;
      entry.hasData = true;
    }
    if (parsed_.reparsePoint) parsed_.reparseTag = ReadTag(*parsed_.reparsePoint);
    if (parsed_.reparseTag) {
      entry.reparse = true;
      entry.reparseTag = *parsed_.reparseTag;
    }
    if (parsed_.base.IsNone()) {
      entry.kind = RecordKind::Base;
      if (parsed_.attributeList && !ReadNonResidentList(*parsed_.attributeList, number)) {
        ++table_.counts.damagedRecords;
      }
      for (const FileReference& listed : parsed_.listed) {
        if (listed.record < table_.entries.size()) lists_.push_back(Listed{static_cast<std::uint32_t>(number), listed});
      }
    } else {
      if (parsed_.base.record >= table_.entries.size()) return;
      entry.kind = RecordKind::Extension;
      entry.base = static_cast<std::uint32_t>(parsed_.base.record);
      entry.baseSequence = parsed_.base.sequence;
    }
    for (const RecordName& name : parsed_.names) {
      if (name.parent.record >= table_.entries.size()) {
        ++table_.counts.unplacedNames;
        continue;
      }
      const std::string text = NameText(record, name);
      table_.names.push_back(TableName{static_cast<std::uint32_t>(number),
                                       static_cast<std::uint32_t>(name.parent.record), name.parent.sequence,
                                       static_cast<std::uint32_t>(text.size()), table_.text.size()});
      table_.text += text;
    }
  }

  std::optional<std::vector<std::byte>> ReadValue(const NonResidentValue& value, std::uint64_t bytes) {
    std::vector<Run> runs;
    const std::uint64_t clusters = layout_.geometry.totalBytes / layout_.geometry.bytesPerCluster;
    if (bytes > kMaxAttributeBytes || !DecodeRuns(value.pairs, clusters, runs)) return std::nullopt;
    std::vector<std::byte> data(static_cast<std::size_t>(bytes));
    if (!RunReader(source_, layout_.geometry.bytesPerCluster, std::move(runs)).Read(0, data)) return std::nullopt;
    return data;
  }

  std::optional<std::uint32_t> ReadTag(const NonResidentValue& value) {
    if (value.dataSize < 4) return std::nullopt;
    auto data = ReadValue(value, 4);
    if (!data) return std::nullopt;
    return ReadLittle<std::uint32_t>(*data, 0);
  }

  bool ReadNonResidentList(const NonResidentValue& value, std::uint64_t number) {
    auto data = ReadValue(value, value.dataSize);
    return data && ReadAttributeList(*data, number, parsed_.listed);
  }

  // Extension records join their base when its attribute list names them and
  // each names the other's current use; the names of any other are not placed.
  void Resolve() {
    auto& entries = table_.entries;
    std::vector<std::uint32_t> mergedInto(lists_.empty() ? 0 : entries.size(), UINT32_MAX);
    for (const Listed& listed : lists_) {
      TableEntry& extension = entries[listed.extension.record];
      TableEntry& base = entries[listed.base];
      if (extension.kind != RecordKind::Extension || extension.sequence != listed.extension.sequence ||
          extension.base != listed.base || extension.baseSequence != base.sequence) {
        continue;
      }
      if (extension.hasData) {
        base.size = extension.size;
        base.hasData = true;
      }
      if (extension.reparse) {
        base.reparse = true;
        base.reparseTag = extension.reparseTag;
      }
      extension.kind = RecordKind::None;  // from now on its base stands for it
      mergedInto[listed.extension.record] = listed.base;
    }
    const auto before = table_.names.size();
    std::erase_if(table_.names, [&](TableName& name) {
      if (!mergedInto.empty() && mergedInto[name.owner] != UINT32_MAX) name.owner = mergedInto[name.owner];
      return entries[name.owner].kind != RecordKind::Base;
    });
    table_.counts.unplacedNames += static_cast<std::int64_t>(before - table_.names.size());
  }

  struct Listed {
    std::uint32_t base;
    FileReference extension;
  };

  ByteSource& source_;
  TableLayout& layout_;
  FileTable& table_;
  ParsedRecord parsed_;
  std::vector<Listed> lists_;
};

}  // namespace

bool FileTable::IsDirectory(std::uint64_t record, std::uint16_t sequence) const {
  return record < entries.size() && entries[record].kind == RecordKind::Base && entries[record].directory &&
         entries[record].sequence == sequence;
}

platform::Result<FileTable> ReadFileTable(ByteSource& source) {
  auto layout = ReadLayout(source);
  if (!layout) return layout.error();
  if (layout.value().records > UINT32_MAX) return Unreadable("the file table is larger than any volume holds");
  FileTable table;
  table.geometry = layout.value().geometry;
  TableReader(source, layout.value(), table).ReadAll();
  return table;
}

platform::Result<std::uint64_t> RecordOffset(ByteSource& source, std::uint64_t number) {
  auto layout = ReadLayout(source);
  if (!layout) return layout.error();
  if (number >= layout.value().records)
    return platform::Error("the file table has no record " + std::to_string(number));
  auto offset = layout.value().reader->VolumeOffset(number * layout.value().geometry.bytesPerRecord);
  if (!offset) return platform::Error("record " + std::to_string(number) + " lies in a hole of the file table");
  return *offset;
}

}  // namespace ntfs
