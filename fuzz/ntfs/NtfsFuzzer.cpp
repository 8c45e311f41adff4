// A volume's bytes are outside input: reading any of them must never crash,
// hang or read out of bounds, and must hand back a tree whose sizes add up.
// The input is a list of changes to a small valid volume written in memory
// (so that tiny seeds reach deep), or, after a leading 'R', one record alone.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "SyntheticVolume.h"
#include "ntfs/FileRecord.h"
#include "ntfs/VolumeAnalysis.h"

namespace {

using ntfstest::RecordWriter;

std::vector<std::byte> MakeVolume() {
  ntfstest::SyntheticVolume volume({{32, 16}, {32, 100}}, 256);
  auto file = [&](std::uint32_t number, std::uint64_t parent, const std::u16string& name, std::size_t size) {
    volume.Put(number, RecordWriter()
                           .StandardInformation(0)
                           .FileName(parent, 1, name)
                           .ResidentData(size)
                           .Finish(number, 1, true, false));
  };
  volume.Put(16, RecordWriter().StandardInformation(0).FileName(5, 5, u"dir").Finish(16, 1, true, true));
  file(17, 16, u"a.txt", 10);
  volume.Put(18, RecordWriter()
                     .StandardInformation(0)
                     .AttributeList({{19, 1}})
                     .FileName(5, 5, u"linked", 1)
                     .FileName(5, 5, u"LINKED~1", 2)
                     .ResidentData(20)
                     .Finish(18, 1, true, false));
  volume.Put(19, RecordWriter().FileName(16, 1, u"other name").Finish(19, 1, true, false, ntfstest::Reference(18, 1)));
  volume.Put(20, RecordWriter()
                     .StandardInformation(0)
                     .FileName(16, 1, u"junction")
                     .ReparsePoint(0xA0000003)
                     .Finish(20, 1, true, true));
  volume.Put(21, RecordWriter()
                     .StandardInformation(0)
                     .FileName(5, 5, u"big")
                     .NonResidentData(5000, ntfstest::MappingPairs({{10, 200}}))
                     .Finish(21, 1, true, false));
  file(22, 16, u"deleted", 3);
  return volume.Image();
}

void Check(bool condition) {
  if (!condition) std::abort();
}

// Sizes add up: a node is at least the sum of its children.
void CheckTree(const diskanalyzer::DirInfo& node) {
  std::int64_t children = 0;
  for (const auto& child : node.Children) {
    Check(child->Size > 0);
    children += child->Size;
    CheckTree(*child);
  }
  Check(node.Size >= children);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0 && data[0] == 'R') {
    std::vector<std::byte> record(RecordWriter::kSize);
    std::memcpy(record.data(), data + 1, std::min(size - 1, record.size()));
    ntfs::ParsedRecord parsed;
    ntfs::ParseRecord(record, 40, parsed);
    for (const auto& name : parsed.names) Check(name.offset + name.units * 2 <= record.size());
    return 0;
  }
  static const std::vector<std::byte> pristine = MakeVolume();
  std::vector<std::byte> image = pristine;
  // Each change: a three-byte offset into the volume and a byte to put there.
  for (std::size_t at = 0; at + 4 <= size; at += 4) {
    const std::size_t offset = (data[at] | data[at + 1] << 8 | data[at + 2] << 16) % image.size();
    image[offset] = static_cast<std::byte>(data[at + 3]);
  }
  ntfstest::MemorySource source(image);
  diskanalyzer::FileStatistics statistics;
  auto analysis = ntfs::AnalyzeVolume(source, "R:", 3, {}, {}, &statistics);
  if (analysis) CheckTree(*analysis.value().Root);
  return 0;
}
