// tarnwick-analyze PATH [--cache FILE]: runs the disk analysis from outside
// for benchmarks and checks; with --cache also saves and reloads the tree.

#include <cstdio>
#include <cstring>
#include <string>

#include "BenchSupport.h"
#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/CacheFormat.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"

namespace {

int saveAndReload(const diskanalyzer::DirInfo& root, const std::string& path, const std::string& cacheFile) {
  {
    bench::Phase phase;
    auto file = platform::OutputFile::Create(cacheFile);
    if (!file) {
      std::fprintf(stderr, "%s\n", file.error().Message().c_str());
      return 1;
    }
    const auto now = std::chrono::system_clock::now();
    auto error = diskanalyzer::WriteCache([&file](std::string_view chunk) { return file.value().Write(chunk); },
                                          diskanalyzer::FormatTimestamp(now, platform::LocalUtcOffset(now)), path,
                                          &root);
    if (!error) error = file.value().Close();
    if (error) {
      std::fprintf(stderr, "%s\n", error->Message().c_str());
      return 1;
    }
    phase.Print("save");
  }
  bench::Phase phase;
  auto file = platform::InputFile::Open(cacheFile);
  if (!file) {
    std::fprintf(stderr, "%s\n", file.error().Message().c_str());
    return 1;
  }
  auto loaded = diskanalyzer::ReadCache([&file](std::span<char> buffer) { return file.value().Read(buffer); });
  if (!loaded) {
    std::fprintf(stderr, "%s\n", loaded.error().Message().c_str());
    return 1;
  }
  phase.Print("load");
  const auto* tree = loaded.value().Data.get();
  std::printf("reloaded: %zu directories\n", tree == nullptr ? 0 : bench::Measure(*tree).nodes);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path, cacheFile;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) {
      cacheFile = argv[++i];
    } else if (path.empty() && argv[i][0] != '-') {
      path = argv[i];
    } else {
      path.clear();
      break;
    }
  }
  if (path.empty()) {
    std::fprintf(stderr, "usage: tarnwick-analyze PATH [--cache FILE]\n");
    return 2;
  }

  const std::size_t heapBefore = platform::HeapBytesInUse().value_or(0);
  std::size_t callbacks = 0;
  bench::Phase phase;
  auto result = diskanalyzer::AnalyzeDisk(path, 255, [&callbacks](const std::string&, std::int64_t) { ++callbacks; });
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().Message().c_str());
    return 1;
  }
  const auto& root = *result.value();
  const auto figures = bench::Measure(root);
  std::printf("directories: %zu\nbytes: %lld\ncallbacks: %zu\n", figures.nodes, static_cast<long long>(root.Size),
              callbacks);
  phase.Print("analysis");
  if (auto heapAfter = platform::HeapBytesInUse()) bench::PrintTreeMemory(figures, heapBefore, *heapAfter);
  bench::PrintPeakMemory();
  return cacheFile.empty() ? 0 : saveAndReload(root, path, cacheFile);
}
