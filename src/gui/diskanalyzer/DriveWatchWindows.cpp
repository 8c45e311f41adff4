// windows.h first: dbt.h builds on it.
#include <windows.h>

#include <dbt.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <utility>

#include "gui/diskanalyzer/DriveWatch.h"

namespace gui {
namespace {

// Windows sends WM_DEVICECHANGE to every top-level window, the main window
// among them; the platform plugin hands each message of its windows to the
// application's native event filters.
class DeviceChangeFilter final : public DriveWatch, public QAbstractNativeEventFilter {
 public:
  explicit DeviceChangeFilter(std::function<void()> changed) : changed_(std::move(changed)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~DeviceChangeFilter() override {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override {
    if (eventType != "windows_generic_MSG") return false;
    const auto* msg = static_cast<const MSG*>(message);
    if (msg->message != WM_DEVICECHANGE) return false;
    if (msg->wParam != DBT_DEVICEARRIVAL && msg->wParam != DBT_DEVICEREMOVECOMPLETE) return false;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(msg->lParam);
    if (header != nullptr && header->dbch_devicetype == DBT_DEVTYP_VOLUME) changed_();
    return false;  // the message is everybody's
  }

 private:
  std::function<void()> changed_;
};

}  // namespace

std::unique_ptr<DriveWatch> WatchSystemDrives(std::function<void()> changed) {
  return std::make_unique<DeviceChangeFilter>(std::move(changed));
}

}  // namespace gui
