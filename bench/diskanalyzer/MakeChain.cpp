// tarnwick-make-chain ROOT DEPTH [NAME_BYTES FILES]: writes a chain of DEPTH
// directories below ROOT, each holding a file "data.txt" of one byte, for the
// deep-tree benchmark. The directories are named "level-dddd", or with
// NAME_BYTES letters each when given; FILES more files of 2 bytes and up lie
// in the deepest directory, the largest files of the tree. The full paths
// pass the system's path limit, so every step is taken from the directory
// opened before.

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Writes `size` bytes to a new file `name` in the directory `fd`.
bool writeFile(int fd, const std::string& name, long size) {
  const int file = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string contents(static_cast<std::size_t>(size), 'x');
  const bool written = file >= 0 && ::write(file, contents.data(), contents.size()) == static_cast<ssize_t>(size);
  if (file >= 0) ::close(file);
  if (!written) std::perror(name.c_str());
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: tarnwick-make-chain ROOT DEPTH [NAME_BYTES FILES]\n");
    return 2;
  }
  const long depth = std::strtol(argv[2], nullptr, 10);
  const std::string name = argc == 5 ? std::string(std::strtoul(argv[3], nullptr, 10), 'n') : "level-dddd";
  const long files = argc == 5 ? std::strtol(argv[4], nullptr, 10) : 0;
  ::mkdir(argv[1], 0755);
  int fd = ::open(argv[1], O_RDONLY | O_DIRECTORY);
  for (long level = 0; level < depth && fd >= 0; ++level) {
    if (!writeFile(fd, "data.txt", 1)) return 1;
    if (::mkdirat(fd, name.c_str(), 0755) != 0) {
      std::perror(name.c_str());
      return 1;
    }
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  for (long file = 0; file < files; ++file) {
    if (!writeFile(fd, "file-" + std::to_string(file) + ".bin", 2 + file)) return 1;
  }
  ::close(fd);
  return 0;
}
