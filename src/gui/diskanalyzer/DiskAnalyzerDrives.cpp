/*
 * Keeps the drive box filled and acts on what is picked in it. Each listing runs on a background
 * task and comes back through postToGui to showDrives, which merges the drives, the kept folders
 * and the current selection. The first listing also starts loading the saved analysis of the
 * selected entry. One listing runs at a time: listingDrives_ is up from listDrives until
 * showDrives, and changes reported in between are folded into a single repeat.
 */
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <string>
#include <vector>

#include "diskanalyzer/SpaceSummary.h"
#include "gui/diskanalyzer/BackgroundTask.h"
#include "gui/diskanalyzer/DiskAnalyzerTab.h"
#include "gui/diskanalyzer/FileActions.h"
#include "gui/diskanalyzer/KeptFolders.h"

namespace gui {

// The watch is set up before the first listing, so a drive that changes between the two steps
// still leads to another listing.
void DiskAnalyzerTab::watchDrives() {
  driveWatch_ = services_.watchDrives([this] { listDrives(); });
  listDrives();
}

void DiskAnalyzerTab::listDrives() {
  if (listingDrives_) {
    drivesChangedWhileListing_ = true;
    return;
  }
  listingDrives_ = true;
  // The task takes its own copy of the listing function and a QPointer to the page, because the
  // page may be gone before the drives are known.
  startBackgroundTask([tab = QPointer<DiskAnalyzerTab>(this), list = services_.listDrives] {
    const std::vector<std::string> drives = list();
    postToGui([&] {
      if (tab) tab->showDrives(drives);
    });
  });
}

void DiskAnalyzerTab::showDrives(const std::vector<std::string>& drives) {
  const QString selected = driveCombo->currentText();
  QStringList items;
  for (const std::string& drive : drives) items.append(QString::fromStdString(drive));
  for (const std::string& folder : keptFolders()) {
    if (!items.contains(QString::fromStdString(folder))) items.append(QString::fromStdString(folder));
  }
  // The selection stays, even when its drive has gone: it names what the
  // page shows, and where Analyze would look.
  if (!selected.isEmpty() && !items.contains(selected)) items.append(selected);
  QStringList shown;
  for (int i = 0; i < driveCombo->count(); ++i) shown.append(driveCombo->itemText(i));
  // An unchanged list, compared entry by entry in order, leaves the box alone. After a rebuild the
  // old selection is found again, since it was appended above if missing; without one the first
  // entry is taken, or -1 for an empty list.
  if (items != shown) {
    driveCombo->clear();
    driveCombo->addItems(items);
    driveCombo->setCurrentIndex(selected.isEmpty() ? (items.isEmpty() ? -1 : 0) : items.indexOf(selected));
  }

  // Has to be lowered before the repeat below, or listDrives would just note another change and
  // return.
  listingDrives_ = false;
  // Later listings leave the shown result as it is.
  if (++driveListings_ == 1) loadCachedResults();
  if (drivesChangedWhileListing_) {
    drivesChangedWhileListing_ = false;
    listDrives();
  }
}

void DiskAnalyzerTab::showDriveSpace() {
  spaceLabel->hide();
  // The summary sets the tree's space on disk against the drive's used space, so it needs both
  // figures.
  if (!rootData || rootData->OnDisk == diskanalyzer::kOnDiskUnknown || !services_.driveSpace) return;
  // By its path: a folder picked for analysis is listed among the drives too.
  if (!isVolumeRoot(rootData->Path, {})) return;
  const auto space = services_.driveSpace(rootData->Path);
  if (!space) return;
  spaceLabel->setText(QString::fromStdString(diskanalyzer::SpaceSummaryText(rootData->OnDisk, space.value().used)));
  spaceLabel->show();
}

}  // namespace gui

namespace gui {

void DiskAnalyzerTab::onDriveChosen() {
  if (run_.running() || removalInProgress_) return;
  loadCachedResults();
}

void DiskAnalyzerTab::showDriveMenu(const QPoint& position) {
  const std::string folder = driveCombo->currentText().toStdString();
  const std::vector<std::string> kept = keptFolders();
  // Kept folders alone can be removed; for a drive no menu opens.
  if (std::find(kept.begin(), kept.end(), folder) == kept.end()) return;
  QMenu* menu = newContextMenu(driveCombo);
  QAction* remove = menu->addAction("Remove from list");
  connect(remove, &QAction::triggered, remove, [this, folder] {
    forgetFolder(folder);
    // Looked up when the action is triggered, as a new listing may have moved or dropped the entry
    // while the menu was open.
    const int index = driveCombo->findText(QString::fromStdString(folder));
    if (index >= 0) driveCombo->removeItem(index);
  });
  menu->popup(driveCombo->mapToGlobal(position));
}

}  // namespace gui
