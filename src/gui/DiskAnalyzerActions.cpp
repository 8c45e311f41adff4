#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>

#include "diskanalyzer/Analyzer.h"
#include "gui/DirTreeItem.h"
#include "gui/DiskAnalyzerTab.h"
#include "gui/FileActions.h"

namespace gui {

using diskanalyzer::DirInfo;

void DiskAnalyzerTab::setupTreeContextMenu() {
  treeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(treeWidget, &QTreeWidget::customContextMenuRequested, treeWidget,
          [this](const QPoint& position) { showTreeContextMenu(position); });
}

void DiskAnalyzerTab::showTreeContextMenu(const QPoint& position) {
  QTreeWidgetItem* item = treeWidget->itemAt(position);
  if (item == nullptr) return;

  // The menu keeps its target alive: a finished analysis may replace the tree while it is open.
  std::shared_ptr<const DirInfo> target = targetOfRow(item);

  // The previous menu goes when the next one comes. Deleting a menu as it
  // hides would pull it from under the chosen entry's handler, which runs
  // after the hiding and may open a dialog of its own.
  if (contextMenu_) contextMenu_->deleteLater();
  auto* menu = new QMenu(treeWidget);
  contextMenu_ = menu;
  auto addEntry = [menu](const char* text, auto handler) {
    QAction* action = menu->addAction(text);
    connect(action, &QAction::triggered, action, handler);
    return action;
  };
  // While a run is going, a removal would start a second, unseen run.
  const bool removable = !runInProgress_ && !isVolumeRoot(target->Path, listedDrives());
  addEntry("Open Location", [this, target] { openContainingFolder(target->Path, services_.launch); });
  addEntry("Delete", [this, target] { deleteDirectory(target.get()); })->setEnabled(removable);
  addEntry("Move to Recycle Bin", [this, target] {
    if (runInProgress_) return;
    if (platform::MaybeError refusal = removalRefusal(target->Path)) {
      reportDeleteFailure(*refusal);
      return;
    }
    platform::MaybeError outcome = moveToRecycleBin(target->Path, services_.trash, this);
    if (!outcome) {
      reanalyzeCurrentDirectory();
    } else if (!outcome->IsCancelled()) {
      reportDeleteFailure(*outcome);
    }
  })->setEnabled(removable);
  addEntry("Properties", [target] { showProperties(target->Path); });
  addEntry("Copy Location", [target] { copyToClipboard(target->Path); });
  treeWidget->setCurrentItem(item);
  menu->popup(treeWidget->viewport()->mapToGlobal(position));
}

std::shared_ptr<const DirInfo> DiskAnalyzerTab::targetOfRow(const QTreeWidgetItem* item) const {
  if (const DirInfo* dir = dirOfRow(item)) return std::shared_ptr<const DirInfo>(rootData, dir);
  auto substitute = std::make_shared<DirInfo>();
  substitute->Path = item->data(DirTreeItem::kFolderColumn, Qt::UserRole).toString().toStdString();
  return substitute;
}

void DiskAnalyzerTab::deleteDirectory(const DirInfo* target) {
  if (target == nullptr || runInProgress_) return;
  if (platform::MaybeError refusal = removalRefusal(target->Path)) {
    reportDeleteFailure(*refusal);
    return;
  }
  const std::string question = "Are you sure you want to permanently delete:\n" + target->Path + "\n\nSize: " +
                               diskanalyzer::FormatSize(target->Size) +
                               "\n\nThis will delete ALL files and subdirectories!";
  QMessageBox confirm(QMessageBox::Warning, "Confirm Delete", QString::fromStdString(question),
                      QMessageBox::Yes | QMessageBox::No, this);
  if (confirm.exec() != QMessageBox::Yes) return;

  statusLabel->setText(QString::fromStdString("Deleting " + target->Path + "..."));
  QCoreApplication::processEvents();

  if (platform::MaybeError error = deleteDirectoryRecursive(target->Path)) {
    reportDeleteFailure(*error);
    return;
  }
  statusLabel->setText("Deleted successfully. Re-analyzing...");
  reanalyzeCurrentDirectory();
}

void DiskAnalyzerTab::reportDeleteFailure(const platform::Error& error) {
  QMessageBox failure(QMessageBox::Critical, "Delete Failed",
                      QString::fromStdString("Failed to delete directory:\n" + error.Message()), QMessageBox::Ok,
                      this);
  failure.exec();
  statusLabel->setText("Delete failed");
}

platform::MaybeError DiskAnalyzerTab::removalRefusal(const std::string& path) const {
  if (isVolumeRoot(path, listedDrives())) {
    return platform::Error(path + " is the root of a drive or volume and is never deleted");
  }
  // A name holding U+FFFD in a loaded tree may be one whose bytes were not
  // UTF-8: removing it by that spelling could hit a look-alike sibling.
  if (shownTreeIsCached_ && path.find("\xEF\xBF\xBD") != std::string::npos) {
    return platform::Error(path + " was stored inexactly in the cached analysis: nothing was deleted; "
                                  "analyze the drive again to delete it");
  }
  return std::nullopt;
}

std::vector<std::string> DiskAnalyzerTab::listedDrives() const {
  std::vector<std::string> drives;
  for (int i = 0; i < driveCombo->count(); ++i) drives.push_back(driveCombo->itemText(i).toStdString());
  return drives;
}

void DiskAnalyzerTab::reanalyzeCurrentDirectory() {
  if (currentData != nullptr) onAnalyzeClicked();
}

void DiskAnalyzerTab::onTreeItemActivated(QTreeWidgetItem* item) {
  const DirInfo* dir = browsableDir(item);
  if (dir == nullptr) return;
  openContainingFolder(dir->Path, services_.launch);
  navigateInto(dir);
}

}  // namespace gui
