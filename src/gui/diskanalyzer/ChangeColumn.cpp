/*
 * Compares the shown tree with an earlier analysis and makes what displays the difference: signed
 * byte texts and greyed rows for directories that are gone. CompareWithPrevious builds the object
 * that owns both trees; newRemovedRows then asks its comparison what one directory lost and makes
 * rows for that. Those rows keep plain pointers into the previous tree, so that tree has to
 * outlive them. Their texts come from data() on request, and their order from sortsBefore, which
 * directory rows use too.
 */
#include "gui/diskanalyzer/ChangeColumn.h"

#include <QApplication>
#include <QPalette>
#include <limits>
#include <utility>

#include "diskanalyzer/AnalysisText.h"
#include "diskanalyzer/Analyzer.h"
#include "gui/diskanalyzer/DirTreeItem.h"
#include "gui/diskanalyzer/LargestFilesView.h"

namespace gui {

using diskanalyzer::DirInfo;

// A missing loader, a null current tree, a failed load and a load without a tree all give null.
// These checks must come first, because the ComparedAnalysis constructor dereferences both trees.
std::shared_ptr<const ComparedAnalysis> CompareWithPrevious(const PreviousLoader& load, const std::string& drivePath,
                                                            std::shared_ptr<const DirInfo> current) {
  if (!load || current == nullptr) return nullptr;
  auto previous = load(drivePath);
  if (!previous || previous.value().Data == nullptr) return nullptr;
  std::shared_ptr<const DirInfo> previousTree(std::move(previous.value().Data));
  // Only Data was moved out above, so Timestamp can still be read here.
  return std::make_shared<const ComparedAnalysis>(std::move(previousTree), std::move(current),
                                                  previous.value().Timestamp);
}

QString changeText(std::int64_t change) {
  if (change == 0) return QString::fromStdString(diskanalyzer::FormatSize(0));
  // The magnitude of the lowest value does not fit: it is a byte more than the highest.
  const std::int64_t magnitude =
      change > 0
          ? change
          : (change == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max() : -change);
  // The sign is put on here and FormatSize gets the magnitude alone: -2048 gives the minus sign
  // followed by FormatSize(2048).
  return (change > 0 ? QString("+") : QString(QChar(0x2212))) +
         QString::fromStdString(diskanalyzer::FormatSize(magnitude));
}

QString changeHeaderTip(std::chrono::system_clock::time_point previousSavedAt) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(previousSavedAt.time_since_epoch()).count();
  return "Bytes gained or lost since the previous analysis, of " + formatModified(seconds);
}

// Null when nothing was removed, so a caller must check before adding the result to a parent. The
// returned row has no parent yet.
RemovedTreeItem* RemovedTreeItem::newRemovedRows(const diskanalyzer::TreeComparison& comparison,
                                                 const DirInfo& parent) {
  const std::vector<const DirInfo*> removed = comparison.RemovedChildren(parent);
  if (removed.empty()) return nullptr;
  std::int64_t total = 0;
  QList<QTreeWidgetItem*> rows;
  for (const DirInfo* dir : removed) {
    // Sizes read from a file may add up beyond 64 bits: the sum stops at the largest.
    if (__builtin_add_overflow(total, dir->Size, &total)) total = std::numeric_limits<std::int64_t>::max();
    rows.append(new RemovedTreeItem(dir, dir->Size));
  }
  // Made after its rows because its size is their sum. It takes ownership of them, so deleting it
  // deletes them too.
  auto* group = new RemovedTreeItem(nullptr, total);
  group->addChildren(rows);
  return group;
}

RemovedTreeItem::RemovedTreeItem(const DirInfo* removed, std::int64_t oldSize)
    : QTreeWidgetItem(kType), removed_(removed), oldSize_(oldSize) {}

QVariant RemovedTreeItem::data(int column, int role) const {
  if (role == Qt::DisplayRole || role == Qt::EditRole) {
    switch (column) {
      case DirTreeItem::kFolderColumn:
        return removed_ != nullptr ? QString::fromStdString(diskanalyzer::GetBaseName(removed_->Path))
                                   : QString("(removed)");
      case DirTreeItem::kSizeColumn: return QString::fromStdString(diskanalyzer::FormatSize(oldSize_));
      // All of the old size was lost: a row of 500 bytes shows a change of -500.
      case DirTreeItem::kChangeColumn: return changeText(-oldSize_);
      default: return QString();
    }
  }
  if (role == Qt::ToolTipRole && column == DirTreeItem::kFolderColumn) {
    return removed_ != nullptr ? QString::fromStdString(removed_->Path + "\nremoved since the previous analysis")
                               : QString("Directories removed since the previous analysis, with their old sizes");
  }
  // Greyed: what the rows name is no longer there.
  if (role == Qt::ForegroundRole) return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
  return QTreeWidgetItem::data(column, role);
}

bool RemovedTreeItem::operator<(const QTreeWidgetItem& other) const { return sortsBefore(*this, other); }

}  // namespace gui
