// tarnwick-make-chain ROOT DEPTH: writes a chain of DEPTH directories named
// "level-dddd" below ROOT, each holding a file "data.txt" of one byte, for the
// deep-tree benchmark. The full paths pass the system's path limit, so every
// step is taken from the directory opened before.

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tarnwick-make-chain ROOT DEPTH\n");
    return 2;
  }
  const long depth = std::strtol(argv[2], nullptr, 10);
  ::mkdir(argv[1], 0755);
  int fd = ::open(argv[1], O_RDONLY | O_DIRECTORY);
  for (long level = 0; level < depth && fd >= 0; ++level) {
    const int file = ::openat(fd, "data.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0 || ::write(file, "x", 1) != 1) {
      std::perror("data.txt");
      return 1;
    }
    ::close(file);
    if (::mkdirat(fd, "level-dddd", 0755) != 0) {
      std::perror("level-dddd");
      return 1;
    }
    const int next = ::openat(fd, "level-dddd", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  ::close(fd);
  return 0;
}
