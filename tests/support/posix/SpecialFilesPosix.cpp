/*
 * Makes a socket or a FIFO at a path and turns a failure into a text naming the call and the
 * system's reason.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "SpecialFiles.h"

namespace testsupport {
namespace {

std::string Reason(int error) { return std::generic_category().message(error); }

}  // namespace

std::string MakeSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as sun_path is refused too, since its closing NUL needs a place.
  if (path.size() >= sizeof(address.sun_path)) return "socket path too long: " + path;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return "socket: " + Reason(errno);
  int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  // Kept at once, because close may overwrite errno before the message is built.
  int error = errno;
  ::close(fd);  // the socket's entry stays in its directory
  return bound == 0 ? std::string() : "bind " + path + ": " + Reason(error);
}

std::string MakeFifo(const std::string& path) {
  return ::mkfifo(path.c_str(), 0644) == 0 ? std::string() : "mkfifo " + path + ": " + Reason(errno);
}

}  // namespace testsupport
