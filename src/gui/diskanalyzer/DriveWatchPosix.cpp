#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <utility>

#include "gui/diskanalyzer/DriveWatch.h"

namespace gui {
namespace {

// The kernel marks /proc/self/mounts with POLLPRI when the mount table
// changes, until the file is read again.
class MountTableWatch final : public DriveWatch {
 public:
  explicit MountTableWatch(std::function<void()> changed) : changed_(std::move(changed)) {
    descriptor_ = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) return;  // no procfs: the list stays as first read
    drain();
    notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Exception);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
      drain();
      changed_();
    });
  }
  ~MountTableWatch() override {
    notifier_.reset();
    if (descriptor_ >= 0) ::close(descriptor_);
  }

 private:
  void drain() {
    char buffer[8192];
    ::lseek(descriptor_, 0, SEEK_SET);
    while (::read(descriptor_, buffer, sizeof buffer) > 0) {
    }
  }

  std::function<void()> changed_;
  int descriptor_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<DriveWatch> WatchSystemDrives(std::function<void()> changed) {
  return std::make_unique<MountTableWatch>(std::move(changed));
}

}  // namespace gui
