#include "gui/WindowLayout.h"

#include <QEvent>
#include <QHeaderView>
#include <QObject>
#include <utility>

#include "gui/DiskAnalyzerTab.h"

namespace gui {

namespace {

const QString kGeometryKey = "window/geometry";
const QString kTabKey = "window/currentTab";
const QString kTreeColumnsKey = "diskAnalyzer/treeColumns";

QHeaderView* treeHeader(const MainWindow& window) {
  for (int i = 0; i < window.tabWidget->count(); ++i) {
    if (auto* page = dynamic_cast<DiskAnalyzerTab*>(window.tabWidget->widget(i))) return page->treeWidget->header();
  }
  return nullptr;
}

// Saves the layout as the window closes, while its geometry is still that of the open window.
class LayoutKeeper : public QObject {
 public:
  LayoutKeeper(MainWindow& window, SettingsOpener openSettings)
      : QObject(&window), window_(window), openSettings_(std::move(openSettings)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::Close) saveLayout(window_, *openSettings_());
    return false;
  }

 private:
  MainWindow& window_;
  SettingsOpener openSettings_;
};

}  // namespace

std::unique_ptr<QSettings> openUserSettings() { return std::make_unique<QSettings>(); }

void restoreLayout(MainWindow& window, QSettings& settings) {
  if (settings.contains(kGeometryKey)) window.restoreGeometry(settings.value(kGeometryKey).toByteArray());
  bool valid = false;
  const int tab = settings.value(kTabKey).toInt(&valid);
  if (valid && tab >= 0 && tab < window.tabWidget->count()) window.tabWidget->setCurrentIndex(tab);
  QHeaderView* header = treeHeader(window);
  if (header != nullptr && settings.contains(kTreeColumnsKey)) {
    header->restoreState(settings.value(kTreeColumnsKey).toByteArray());
  }
}

void saveLayout(const MainWindow& window, QSettings& settings) {
  settings.setValue(kGeometryKey, window.saveGeometry());
  settings.setValue(kTabKey, window.tabWidget->currentIndex());
  if (QHeaderView* header = treeHeader(window)) settings.setValue(kTreeColumnsKey, header->saveState());
  settings.sync();
}

void rememberLayout(MainWindow& window, SettingsOpener openSettings) {
  restoreLayout(window, *openSettings());
  window.installEventFilter(new LayoutKeeper(window, std::move(openSettings)));
}

}  // namespace gui
