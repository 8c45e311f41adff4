#include "ntfs/FileTable.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "ntfs/FileRecord.h"

namespace ntfs {
namespace {

// An attribute list or reparse point larger than this is damage, not data.
constexpr std::uint64_t kMaxAttributeBytes = 16 << 20;

// A resident stream takes no clusters: it lives in its record. The walk of
// the volume mounted through ntfs-3g sees it as its length in whole 512-byte
// blocks (st_blocks), and the tree counts it so, to agree with the walk.
std::int64_t SpaceOfResident(std::int64_t length) { return (length + 511) / 512 * 512; }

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
  if (const auto reported = source.SystemSizes(); reported && (reported->bytesPerCluster != geometry->bytesPerCluster ||
                                                               reported->bytesPerRecord != geometry->bytesPerRecord)) {
    return Unreadable("its boot sector's record or cluster size is not the system's");
  }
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

// Extension records name their base; a base's attribute list names them.
struct Listed {
  std::uint32_t base;
  FileReference extension;
};
struct ExtensionOf {
  std::uint32_t extension;
  FileReference base;
};

// What one chunk of records gave besides its entries, kept apart so that
// chunks can be parsed on several threads and joined in the table's order.
struct ChunkYield {
  std::vector<TableName> names;  // text offsets within `text`
  std::string text;
  std::vector<Listed> lists;
  std::vector<ExtensionOf> extensions;
  ReaderCounts counts;
  std::int64_t recordsRead = 0;

  void Clear() {
    names.clear();
    text.clear();
    lists.clear();
    extensions.clear();
    counts = {};
    recordsRead = 0;
  }
};

// Reads the records in chunks of a few MiB, parsing each chunk in place on
// one of `threads` threads. Each thread writes only its own chunks' entries
// and yields; the source is read by one thread at a time unless it reads
// concurrently, when each thread's read is in flight beside the others'. A
// chunk's yield joins the table as soon as the chunks before it have, so that
// the table holds each name once and no chunk's yield waits in memory.
class TableReader {
 public:
  TableReader(ByteSource& source, TableLayout& layout, FileTable& table)
      : source_(source), layout_(layout), table_(table) {}

  void ReadAll(int threads) {
    const std::size_t recordSize = layout_.geometry.bytesPerRecord;
    perChunk_ = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(layout_.records, 1, std::max<std::size_t>(1, source_.ChunkBytes() / recordSize)));
    table_.entries.resize(layout_.records);
    // Room for about a name per record, never touched where it is not used:
    // the names are not copied again as they grow.
    table_.names.reserve(layout_.records);
    table_.text.reserve(static_cast<std::size_t>(std::min(layout_.records * kRoomPerName, kMostTextReserved)));
    chunks_ = static_cast<std::size_t>((layout_.records + perChunk_ - 1) / perChunk_);
    const std::size_t workers =
        std::clamp<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), 1, std::max<std::size_t>(chunks_, 1));
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < workers; ++i) helpers.emplace_back([this] { Work(); });
    Work();
    for (std::thread& helper : helpers) helper.join();
    Resolve();
  }
  // Whether the names' texts did not fit in the table: it is not whole then.
  bool TooManyNames() const { return tooManyNames_; }

 private:
  // Bytes of name text reserved per record: most names are shorter. Where
  // the system counts what is reserved (Windows), a huge table's text grows
  // beyond the most reserved rather than asking too much at once.
  static constexpr std::uint64_t kRoomPerName = 32;
  static constexpr std::uint64_t kMostTextReserved = std::uint64_t{256} << 20;

  void Work() {
    const std::size_t recordSize = layout_.geometry.bytesPerRecord;
    std::vector<std::byte> chunk(perChunk_ * recordSize);
    ParsedRecord parsed;
    ChunkYield yield;
    for (std::size_t index = nextChunk_++; index < chunks_; index = nextChunk_++) {
      const std::uint64_t first = index * std::uint64_t{perChunk_};
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(perChunk_, layout_.records - first));
      const auto bytes = std::span(chunk).first(count * recordSize);
      const bool whole = ReadSource(*layout_.reader, first * recordSize, bytes);
      for (std::size_t i = 0; i < count; ++i) {
        auto record = bytes.subspan(i * recordSize, recordSize);
        // After a failed read, each record is tried alone, so that a bad sector costs only its records.
        if (!whole) {
          if (!ReadSource(*layout_.reader, (first + i) * recordSize, record)) {
            ++yield.counts.unreadableRecords;
            continue;
          }
        }
        Take(record, first + i, parsed, yield);
      }
      Join(index, yield);
      yield.Clear();
    }
  }

  void Take(std::span<std::byte> record, std::uint64_t number, ParsedRecord& parsed, ChunkYield& yield) {
    ParseRecord(record, number, parsed);
    ++yield.recordsRead;
    if (parsed.state == RecordState::Damaged) ++yield.counts.damagedRecords;
    if (parsed.state != RecordState::InUse) return;
    TableEntry& entry = table_.entries[number];
    entry.sequence = parsed.sequence;
    entry.directory = parsed.directory;
    entry.modified = parsed.modified.value_or(0);
    if (parsed.dataSize) {
      entry.size = *parsed.dataSize;
      entry.hasData = true;
    }
    if (parsed.dataAllocated) {
      entry.allocated = parsed.dataResident ? SpaceOfResident(*parsed.dataAllocated) : *parsed.dataAllocated;
    }
    if (parsed.indexAllocated) entry.allocated = *parsed.indexAllocated;
    if (parsed.reparsePoint) parsed.reparseTag = ReadTag(*parsed.reparsePoint);
    if (parsed.reparseTag) {
      entry.reparse = true;
      entry.reparseTag = *parsed.reparseTag;
    }
    if (parsed.base.IsNone()) {
      entry.kind = RecordKind::Base;
      if (parsed.attributeList && !ReadNonResidentList(*parsed.attributeList, number, parsed.listed)) {
        ++yield.counts.damagedRecords;
      }
      for (const FileReference& listed : parsed.listed) {
        if (listed.record < table_.entries.size()) {
          yield.lists.push_back(Listed{static_cast<std::uint32_t>(number), listed});
        }
      }
    } else {
      if (parsed.base.record >= table_.entries.size()) return;
      entry.kind = RecordKind::Extension;
      yield.extensions.push_back(ExtensionOf{static_cast<std::uint32_t>(number), parsed.base});
    }
    for (const RecordName& name : parsed.names) {
      if (name.parent.record >= table_.entries.size()) {
        ++yield.counts.unplacedNames;
        continue;
      }
      const std::size_t offset = yield.text.size();
      AppendNameText(yield.text, record, name);
      yield.names.push_back(TableName{
          static_cast<std::uint32_t>(number), static_cast<std::uint32_t>(name.parent.record), name.parent.sequence,
          static_cast<std::uint16_t>(yield.text.size() - offset), static_cast<std::uint32_t>(offset)});
    }
  }

  // Appends chunk `index`'s yield to the table once the chunks before it are
  // in: the table's order is the records', whatever thread parsed them.
  void Join(std::size_t index, const ChunkYield& yield) {
    std::unique_lock lock(joinMutex_);
    joined_.wait(lock, [&] { return joinedChunks_ == index; });
    const std::size_t base = table_.text.size();
    if (yield.text.size() > UINT32_MAX - base) {
      tooManyNames_ = true;
    } else {
      for (TableName name : yield.names) {
        name.textOffset += static_cast<std::uint32_t>(base);
        table_.names.push_back(name);
      }
      table_.text.append(yield.text.data(), yield.text.size());
    }
    lists_.insert(lists_.end(), yield.lists.begin(), yield.lists.end());
    extensions_.insert(extensions_.end(), yield.extensions.begin(), yield.extensions.end());
    table_.counts.damagedRecords += yield.counts.damagedRecords;
    table_.counts.unreadableRecords += yield.counts.unreadableRecords;
    table_.counts.unplacedNames += yield.counts.unplacedNames;
    table_.recordsRead += yield.recordsRead;
    ++joinedChunks_;
    joined_.notify_all();
  }

  std::optional<std::vector<std::byte>> ReadValue(const NonResidentValue& value, std::uint64_t bytes) {
    std::vector<Run> runs;
    const std::uint64_t clusters = layout_.geometry.totalBytes / layout_.geometry.bytesPerCluster;
    if (bytes > kMaxAttributeBytes || !DecodeRuns(value.pairs, clusters, runs)) return std::nullopt;
    std::vector<std::byte> data(static_cast<std::size_t>(bytes));
    if (!ReadSource(RunReader(source_, layout_.geometry.bytesPerCluster, std::move(runs)), 0, data)) {
      return std::nullopt;
    }
    return data;
  }

  bool ReadSource(const RunReader& reader, std::uint64_t offset, std::span<std::byte> bytes) {
    if (source_.ReadsConcurrently()) return reader.Read(offset, bytes);
    const std::lock_guard lock(sourceMutex_);
    return reader.Read(offset, bytes);
  }

  std::optional<std::uint32_t> ReadTag(const NonResidentValue& value) {
    if (value.dataSize < 4) return std::nullopt;
    auto data = ReadValue(value, 4);
    if (!data) return std::nullopt;
    return ReadLittle<std::uint32_t>(*data, 0);
  }

  bool ReadNonResidentList(const NonResidentValue& value, std::uint64_t number, std::vector<FileReference>& listed) {
    auto data = ReadValue(value, value.dataSize);
    return data && ReadAttributeList(*data, number, listed);
  }

  // Extension records join their base when its attribute list names them and
  // each names the other's current use; the names of any other are not placed.
  void Resolve() {
    auto& entries = table_.entries;
    std::vector<std::uint32_t> mergedInto(lists_.empty() ? 0 : entries.size(), UINT32_MAX);
    for (const Listed& listed : lists_) {
      TableEntry& extension = entries[listed.extension.record];
      TableEntry& base = entries[listed.base];
      if (extension.kind != RecordKind::Extension || extension.sequence != listed.extension.sequence) continue;
      // extensions_ is in the records' order, and holds every extension record.
      const auto of = std::lower_bound(
          extensions_.begin(), extensions_.end(), listed.extension.record,
          [](const ExtensionOf& extensionOf, std::uint64_t record) { return extensionOf.extension < record; });
      if (of == extensions_.end() || of->extension != listed.extension.record || of->base.record != listed.base ||
          of->base.sequence != base.sequence)
        continue;
      if (extension.hasData) {
        base.size = extension.size;
        base.hasData = true;
      }
      if (extension.allocated != 0) base.allocated = extension.allocated;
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

  ByteSource& source_;
  TableLayout& layout_;
  FileTable& table_;
  std::size_t perChunk_ = 1;
  std::size_t chunks_ = 0;
  std::atomic<std::size_t> nextChunk_{0};
  std::mutex sourceMutex_;
  std::mutex joinMutex_;  // of the table's names, text and counts, and what Join appends to below
  std::condition_variable joined_;
  std::size_t joinedChunks_ = 0;
  std::vector<Listed> lists_;
  std::vector<ExtensionOf> extensions_;  // in the records' order
  bool tooManyNames_ = false;            // their texts do not fit in 4 GiB
};

}  // namespace

bool FileTable::IsDirectory(std::uint64_t record, std::uint16_t sequence) const {
  return record < entries.size() && entries[record].kind == RecordKind::Base && entries[record].directory &&
         entries[record].sequence == sequence;
}

platform::Result<FileTable> ReadFileTable(ByteSource& source, int threads) {
  auto layout = ReadLayout(source);
  if (!layout) return layout.error();
  if (layout.value().records > UINT32_MAX) return Unreadable("the file table is larger than any volume holds");
  FileTable table;
  table.geometry = layout.value().geometry;
  TableReader reader(source, layout.value(), table);
  reader.ReadAll(threads);
  if (reader.TooManyNames()) return Unreadable("its names take more than this reader holds");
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
