/*
 * Carries the window's layout from one session to the next. rememberLayout applies the stored
 * values once and attaches a LayoutKeeper, which writes the current values at each Close event
 * that reaches it. Restoring and saving share one set of keys, so a value added to one side
 * belongs in the other as well.
 */
#include "gui/WindowLayout.h"

#include <QEvent>
#include <QHeaderView>
#include <QObject>
#include <utility>

#include "gui/diskanalyzer/DiskAnalyzerTab.h"

namespace gui {

namespace {

// Stored settings are found by these exact strings; a renamed key leaves the user's old value
// unread.
const QString kGeometryKey = "window/geometry";
const QString kTabKey = "window/currentTab";
const QString kTreeColumnsKey = "diskAnalyzer/treeColumns";
const QString kSplitterKey = "diskAnalyzer/splitter";
const QString kTreemapByOnDiskKey = "diskAnalyzer/treemapByOnDisk";

DiskAnalyzerTab* diskAnalyzer(const MainWindow& window) {
  for (int i = 0; i < window.tabWidget->count(); ++i) {
    // The page is found by type, not by position, so the order of the tabs does not matter here.
    if (auto* page = dynamic_cast<DiskAnalyzerTab*>(window.tabWidget->widget(i))) return page;
  }
  return nullptr;
}

// Saves the layout as the window closes, while its geometry is still that of the open window.
class LayoutKeeper : public QObject {
 public:
  // The window is the parent, so it deletes the keeper and the reference to it stays valid as long
  // as the keeper is used.
  LayoutKeeper(MainWindow& window, SettingsOpener openSettings)
      : QObject(&window), window_(window), openSettings_(std::move(openSettings)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The settings are opened only now, and the temporary pointer keeps them open until saveLayout
    // returns.
    if (watched == &window_ && event->type() == QEvent::Close) saveLayout(window_, *openSettings_());
    // The event goes on to the window. Qt runs the filter installed last first, so one added later
    // can hold back a close before it gets here.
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
  // A missing or non-numeric value leaves valid false, and an index beyond the tabs is ignored:
  // with four tabs, 0 to 3 are accepted.
  if (valid && tab >= 0 && tab < window.tabWidget->count()) window.tabWidget->setCurrentIndex(tab);
  DiskAnalyzerTab* analyzer = diskAnalyzer(window);
  if (analyzer == nullptr) return;
  if (settings.contains(kTreeColumnsKey)) {
    analyzer->treeWidget->header()->restoreState(settings.value(kTreeColumnsKey).toByteArray());
  }
  if (settings.contains(kSplitterKey)) analyzer->viewSplitter->restoreState(settings.value(kSplitterKey).toByteArray());
  analyzer->treemapByOnDisk->setChecked(settings.value(kTreemapByOnDiskKey, false).toBool());
}

void saveLayout(const MainWindow& window, QSettings& settings) {
  settings.setValue(kGeometryKey, window.saveGeometry());
  settings.setValue(kTabKey, window.tabWidget->currentIndex());
  if (DiskAnalyzerTab* analyzer = diskAnalyzer(window)) {
    settings.setValue(kTreeColumnsKey, analyzer->treeWidget->header()->saveState());
    settings.setValue(kSplitterKey, analyzer->viewSplitter->saveState());
    settings.setValue(kTreemapByOnDiskKey, analyzer->treemapByOnDisk->isChecked());
  }
  // Writes the values out now instead of leaving it to a later moment while the program is ending.
  settings.sync();
}

void rememberLayout(MainWindow& window, SettingsOpener openSettings) {
  // The opener is called here before the next line moves it into the keeper.
  restoreLayout(window, *openSettings());
  window.installEventFilter(new LayoutKeeper(window, std::move(openSettings)));
}

}  // namespace gui
