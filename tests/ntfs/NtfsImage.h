#pragma once

// POSIX only: NTFS images made at test time with mkntfs and mounted through
// ntfs-3g, which needs root and FUSE.

#include <sys/types.h>

#include <optional>
#include <string>

namespace ntfstest {

// Why images cannot be made and mounted here, or nothing when they can.
std::optional<std::string> ImagesUnavailable();

// Makes `image`, a fresh NTFS volume of `megabytes`; empty on success, else why not.
std::string MakeImage(const std::string& image, int megabytes);

// An image mounted through ntfs-3g while the object lives. The unmount waits
// for ntfs-3g to end, so the image is whole once the object is gone.
class Mount {
 public:
  // `options` as ntfs-3g's -o, besides those the mount needs.
  Mount(const std::string& image, const std::string& mountPoint, const std::string& options);
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  ~Mount();

  // Empty when the mount is up, else why not.
  const std::string& Failure() const { return failure_; }

 private:
  std::string mountPoint_;
  pid_t process_ = -1;
  std::string failure_;
};

}  // namespace ntfstest
