// An ncdu or gdu export is another machine's file: reading it must never
// crash, hang or grow without bound, must not depend on how the bytes arrive,
// and what it accepts must read back the same once exported again.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "diskanalyzer/AnalysisExport.h"
#include "diskanalyzer/ImportedAnalysis.h"
#include "diskanalyzer/JsonReader.h"
#include "support/DecoderCheck.h"

namespace {

std::string Encode(const diskanalyzer::ImportedAnalysis& imported) {
  std::string text;
  auto error = diskanalyzer::WriteNcduExport(
      [&text](std::string_view chunk) -> platform::MaybeError {
        text.append(chunk);
        return std::nullopt;
      },
      *imported.Root, imported.Timestamp);
  if (error) std::abort();
  return text;
}

// Paths and sizes, parents first.
std::vector<std::pair<std::string, std::int64_t>> Nodes(const diskanalyzer::DirInfo& root) {
  std::vector<std::pair<std::string, std::int64_t>> nodes;
  std::vector<const diskanalyzer::DirInfo*> pending{&root};
  while (!pending.empty()) {
    const auto* node = pending.back();
    pending.pop_back();
    nodes.emplace_back(node->Path, node->Size);
    for (const auto& child : node->Children) pending.push_back(child.get());
  }
  return nodes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::CheckDecoder(
      std::string_view(reinterpret_cast<const char*>(data), size),
      [](std::string_view text) { return diskanalyzer::ReadExport(diskanalyzer::json::TextSource(text)); },
      [](const auto& source) { return diskanalyzer::ReadExport(source); }, Encode,
      [](const auto& first, const auto& again) { return Nodes(*first.Root) == Nodes(*again.Root); });
  return 0;
}
