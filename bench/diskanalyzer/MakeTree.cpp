// tarnwick-make-tree ROOT [FILES [DIRECTORIES [SEED]]]: writes a synthetic
// tree for the analysis benchmarks, the same one for the same arguments.
// Files are sparse: they have logical sizes but take almost no disk space.
// ROOT must not exist yet or be an empty directory.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../CommandLine.h"

namespace fs = std::filesystem;

namespace {

// SplitMix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }

 private:
  std::uint64_t state_;
};

// Mixed case, digits and now and then a non-ASCII letter; `id` keeps names unique.
std::string Name(Random& random, char kind, std::size_t id) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
  std::string name(1, kind);
  name += std::to_string(id);
  name += '-';
  const std::size_t length = 3 + random.Below(14);
  for (std::size_t i = 0; i < length; ++i) name += kLetters[random.Below(sizeof kLetters - 1)];
  if (random.Below(50) == 0) name += "\xc3\xa9";
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage =
      "usage: tarnwick-make-tree ROOT [FILES [DIRECTORIES [SEED]]]\n"
      "Writes a synthetic tree of FILES files (1000000) in DIRECTORIES directories (60000)\n"
      "below ROOT, which must not exist yet or be an empty directory.\n";
  if (bench::printedHelp(argc, argv, usage)) return 0;
  if (argc < 2 || argc > 5 || argv[1][0] == '-') return bench::refused(usage);
  std::optional<std::uint64_t> numbers[3] = {1'000'000, 60'000, 20261118};
  for (int i = 2; i < argc; ++i) numbers[i - 2] = bench::wholeNumber(argv[i]);
  if (!numbers[0] || !numbers[1] || !numbers[2] || *numbers[1] == 0) return bench::refused(usage);
  const fs::path root = argv[1];
  const std::size_t files = *numbers[0];
  const std::size_t directories = *numbers[1];
  Random random(*numbers[2]);
  std::error_code error;
  if (fs::exists(root) && !(fs::is_directory(root) && fs::is_empty(root, error) && !error)) {
    std::fprintf(stderr, "%s exists already and is not an empty directory: nothing was written\n", root.c_str());
    return 1;
  }

  // Each directory hangs below an earlier one, at most 12 levels deep, which
  // gives a bushy tree with a few long chains.
  std::vector<fs::path> paths{root};
  std::vector<int> depths{0};
  fs::create_directories(root);
  while (paths.size() < directories) {
    std::size_t parent = random.Below(paths.size());
    while (depths[parent] >= 12) parent = random.Below(paths.size());
    paths.push_back(paths[parent] / Name(random, 'd', paths.size()));
    depths.push_back(depths[parent] + 1);
    fs::create_directory(paths.back());
  }

  // Most files land anywhere; one in five goes to one of a few large directories.
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < files; ++i) {
    const std::size_t directory =
        random.Below(5) == 0 ? random.Below(std::min<std::size_t>(40, paths.size())) : random.Below(paths.size());
    const fs::path file = paths[directory] / Name(random, 'f', i);
    if (random.Below(1000) == 0) {
      fs::create_symlink(paths[random.Below(paths.size())], file);
      continue;
    }
    // Log-uniform sizes up to 64 MiB; one in twenty files is empty.
    const std::uint64_t size = random.Below(20) == 0 ? 0 : random.Below(std::uint64_t{1} << random.Below(27));
    std::ofstream{file};
    if (size > 0) fs::resize_file(file, size);
    total += size;
  }
  std::printf("%zu directories, %zu files, %llu bytes in regular files\n", paths.size(), files,
              static_cast<unsigned long long>(total));
  return 0;
}
