#pragma once

#include <functional>
#include <memory>

namespace gui {

// Tells that drives may have come or gone, for as long as it lives, by
// calling the function it was made with on the GUI thread. It says nothing
// of which: whoever listens lists the drives again.
class DriveWatch {
 public:
  virtual ~DriveWatch() = default;
};

using DriveWatchFactory = std::function<std::unique_ptr<DriveWatch>(std::function<void()> changed)>;

// The system's. Windows: WM_DEVICECHANGE, a volume arrived or was removed
// (a disk, a card, a mapped network drive). Linux: a change of the mount
// table. GUI thread only, with the application object made.
std::unique_ptr<DriveWatch> WatchSystemDrives(std::function<void()> changed);

}  // namespace gui
