#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>

#include "diskanalyzer/Analyzer.h"
#include "gui/diskanalyzer/BackgroundTask.h"
#include "gui/diskanalyzer/ChangeColumn.h"
#include "gui/diskanalyzer/DirTreeItem.h"
#include "gui/diskanalyzer/DiskAnalyzerTab.h"
#include "gui/diskanalyzer/FileActions.h"
#include "gui/diskanalyzer/InPlaceRemoval.h"

namespace gui {

using diskanalyzer::DirInfo;
using diskanalyzer::LargeFile;

namespace {

template <typename Handler>
QAction* addEntry(QMenu* menu, const char* text, Handler handler) {
  QAction* action = menu->addAction(text);
  QObject::connect(action, &QAction::triggered, action, handler);
  return action;
}

}  // namespace

void DiskAnalyzerTab::setupTreeContextMenu() {
  treeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(treeWidget, &QTreeWidget::customContextMenuRequested, treeWidget,
          [this](const QPoint& position) { showTreeContextMenu(position); });
}

void DiskAnalyzerTab::showTreeContextMenu(const QPoint& position) {
  QTreeWidgetItem* item = treeWidget->itemAt(position);
  // A removed directory's row names what is gone: nothing to act on.
  if (item == nullptr || item->type() == RemovedTreeItem::kType) return;

  // The menu keeps its target alive: a finished analysis may replace the tree while it is open.
  std::shared_ptr<const DirInfo> target = targetOfRow(item);

  QMenu* menu = newContextMenu(treeWidget);
  // While a run is going, a removal would start a second, unseen run.
  // An export's paths are another machine's.
  const bool local = shownExport_.empty();
  const bool removable = local && !run_.running() && !removalInProgress_ && !isVolumeRoot(target->Path, listedDrives());
  addEntry(menu, "Open Location", [this, target] {
    openContainingFolder(target->Path, services_.launch, this);
  })->setEnabled(local);
  addEntry(menu, "Delete", [this, target] { deleteDirectory(target.get()); })->setEnabled(removable);
  addEntry(menu, "Move to Recycle Bin", [this, target] {
    if (rootData != nullptr && recycled(target->Path, "directory", [this, &target] {
          return moveToRecycleBin(rootData->Path, target->Path, target->IdentityDigest, services_.removal, this);
        })) {
      removeInPlace({.path = target->Path}, "directory");
    }
  })->setEnabled(removable);
  addEntry(menu, "Properties", [target] { showProperties(target->Path); })->setEnabled(local);
  addEntry(menu, "Copy Location", [target] { copyToClipboard(target->Path); });
  treeWidget->setCurrentItem(item);
  menu->popup(treeWidget->viewport()->mapToGlobal(position));
}

QMenu* DiskAnalyzerTab::newContextMenu(QWidget* parent) {
  // The previous menu goes when the next one comes. Deleting a menu as it
  // hides would pull it from under the chosen entry's handler, which runs
  // after the hiding and may open a dialog of its own.
  if (contextMenu_) contextMenu_->deleteLater();
  contextMenu_ = new QMenu(parent);
  return contextMenu_;
}

void DiskAnalyzerTab::setupLargestFilesMenu() {
  QTreeWidget* list = largestFilesView->list;
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list, &QTreeWidget::customContextMenuRequested, list,
          [this](const QPoint& position) { showLargestFilesMenu(position); });
}

void DiskAnalyzerTab::showLargestFilesMenu(const QPoint& position) {
  QTreeWidget* list = largestFilesView->list;
  QTreeWidgetItem* item = list->itemAt(position);
  const LargeFile* file = fileOfRow(item);
  if (file == nullptr) return;
  // A copy: a finished analysis may replace the rows while the menu is open.
  const LargeFile target = *file;
  QMenu* menu = newContextMenu(list);
  const bool local = shownExport_.empty();
  addEntry(menu, "Open Location", [this, target] {
    openContainingFolder(target.Path, services_.launch, this);
  })->setEnabled(local);
  addEntry(menu, "Copy Location", [target] { copyToClipboard(target.Path); });
  const bool removable = local && !run_.running() && !removalInProgress_;
  addEntry(menu, "Delete", [this, target] { deleteFile(target); })->setEnabled(removable);
  addEntry(menu, "Move to Recycle Bin", [this, target] {
    if (rootData != nullptr && recycled(target.Path, "file", [this, &target] {
          return moveFileToRecycleBin(rootData->Path, target, services_.removal, this);
        })) {
      removeInPlace({.path = target.Path, .isFile = true, .fileSize = target.Size}, "file");
    }
  })->setEnabled(removable);
  list->setCurrentItem(item);
  menu->popup(list->viewport()->mapToGlobal(position));
}

void DiskAnalyzerTab::deleteFile(LargeFile target) {
  if (rootData == nullptr || run_.running() || removalInProgress_) return;
  // Before anything looks for the file on this machine.
  if (platform::MaybeError refusal = removalRefusal(target.Path)) return reportDeleteFailure(*refusal, "file");
  // Kept without its identity: the file there now is examined, as the tree's
  // Delete measures a cached directory, and only that file may go.
  if (!target.Identity) {
    auto found = services_.removal.findFile(rootData->Path, target);
    if (!found && found.error().IsNotFound()) {
      largestFilesView->removeFile(target.Path);
      return reanalyzeCurrentDirectory();
    }
    if (!found) return reportDeleteFailure(found.error(), "file");
    target = std::move(found).value();
  }
  if (!deletionConfirmed({target.Path, target.Size, "file", ""})) return;
  // Off the GUI thread: finding the file again may wait on a slow disk.
  removeInPlace({.path = target.Path,
                 .isFile = true,
                 .fileSize = target.Size,
                 .remove =
                     [root = rootData->Path, target, remove = services_.removal.deleteFile] {
                       platform::RemovalOutcome outcome;
                       outcome.failure = remove(root, target);
                       if (!outcome.failure) outcome.freedBytes = target.Size;
                       return outcome;
                     }},
                "file");
}

std::shared_ptr<const DirInfo> DiskAnalyzerTab::targetOfRow(const QTreeWidgetItem* item) const {
  if (const DirInfo* dir = dirOfRow(item)) return std::shared_ptr<const DirInfo>(rootData, dir);
  auto substitute = std::make_shared<DirInfo>();
  substitute->Path = item->data(DirTreeItem::kFolderColumn, Qt::UserRole).toString().toStdString();
  return substitute;
}

void DiskAnalyzerTab::deleteDirectory(const DirInfo* target) {
  if (target == nullptr || rootData == nullptr || run_.running() || removalInProgress_) return;
  if (platform::MaybeError refusal = removalRefusal(target->Path)) return reportDeleteFailure(*refusal);
  // Found again and measured now: the question names what would go, whatever
  // the tree (perhaps a cached one) says.
  auto found = services_.removal.findDirectory(rootData->Path, target->Path, target->IdentityDigest);
  // Gone already: the tree only has to catch up.
  if (!found && found.error().IsNotFound()) {
    return removeInPlace({.path = target->Path, .remove = [] { return platform::RemovalOutcome(); }}, "directory");
  }
  if (!found) return reportDeleteFailure(found.error());
  if (!deletionConfirmed(
          {target->Path, found.value().size, "directory", "\n\nThis will delete ALL files and subdirectories!"})) {
    return;
  }
  auto removal = std::make_shared<DirectoryRemoval>(std::move(found).value());
  removeInPlace({.path = target->Path,
                 .remove = [removal, remove = services_.removal.removeDirectory] { return remove(*removal); }},
                "directory");
}

bool DiskAnalyzerTab::deletionConfirmed(const DeletionTarget& target) {
  if (run_.running() || removalInProgress_) return false;
  if (platform::MaybeError refusal = removalRefusal(target.path)) {
    reportDeleteFailure(*refusal, target.kind);
    return false;
  }
  const std::string question = "Are you sure you want to permanently delete:\n" + target.path +
                               "\n\nSize: " + diskanalyzer::FormatSize(target.size) + target.warning;
  QMessageBox confirm(QMessageBox::Warning, "Confirm Delete", QString::fromStdString(question),
                      QMessageBox::Yes | QMessageBox::No, this);
  // Enter alone must not delete anything.
  confirm.setDefaultButton(QMessageBox::No);
  if (confirm.exec() != QMessageBox::Yes) return false;

  statusLabel->setText(QString::fromStdString("Deleting " + target.path + "..."));
  QCoreApplication::processEvents();
  return true;
}

bool DiskAnalyzerTab::recycled(const std::string& path, const char* kind,
                               const std::function<platform::MaybeError()>& move) {
  if (run_.running() || removalInProgress_) return false;
  if (platform::MaybeError refusal = removalRefusal(path)) {
    reportDeleteFailure(*refusal, kind);
    return false;
  }
  const platform::MaybeError outcome = move();
  if (outcome && !outcome->IsCancelled()) reportDeleteFailure(*outcome, kind);
  return !outcome;
}

void DiskAnalyzerTab::reportDeleteFailure(const platform::Error& error, const char* kind) {
  QMessageBox failure(QMessageBox::Critical, "Delete Failed",
                      QString::fromStdString("Failed to delete " + std::string(kind) + ":\n" + error.Message()),
                      QMessageBox::Ok, this);
  failure.exec();
  statusLabel->setText("Delete failed");
}

platform::MaybeError DiskAnalyzerTab::removalRefusal(const std::string& path) const {
  if (!shownExport_.empty()) {
    return platform::Error(path + " is in an analysis of another machine (" + shownExport_ +
                           "): nothing of it is deleted here");
  }
  if (isVolumeRoot(path, listedDrives())) {
    return platform::Error(path + " is the root of a drive or volume and is never deleted");
  }
  // A name holding U+FFFD in a loaded tree may be one whose bytes were not
  // UTF-8: removing it by that spelling could hit a look-alike sibling.
  if (shownTreeIsCached_ && path.find("\xEF\xBF\xBD") != std::string::npos) {
    return platform::Error(path +
                           " was stored inexactly in the cached analysis: nothing was deleted; "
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
  if (shownExport_.empty()) openContainingFolder(dir->Path, services_.launch, this);
  navigateInto(dir);
}

}  // namespace gui
