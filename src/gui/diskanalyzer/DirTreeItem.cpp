#include "gui/diskanalyzer/DirTreeItem.h"

#include <QTreeWidget>
#include <algorithm>
#include <cmath>

#include "diskanalyzer/AnalysisText.h"
#include "diskanalyzer/Analyzer.h"

namespace gui {

using diskanalyzer::DirInfo;

namespace {
constexpr int kBarCells = 20;
}  // namespace

static_assert(sizeof(DirTreeItem) == sizeof(QTreeWidgetItem) + sizeof(void*), "a row should cost one pointer");

QString percentBarText(double percentage) {
  const int filled = static_cast<int>(std::clamp(std::trunc(percentage / 5), 0.0, double{kBarCells}));
  QString bar(filled, QChar(0x2588));
  bar.append(QString(kBarCells - filled, QChar(0x2591)));
  return bar + " " + percentFigureText(percentage);
}

QString percentFigureText(double percentage) { return QString::asprintf("%.1f%%", percentage); }

DirTreeItem::DirTreeItem(const DirInfo* dir, Kind kind) : QTreeWidgetItem(kType), kind_(kind), dir_(dir) {
  // Its rows below are made only when it is first expanded.
  if (!dir->Children.empty()) setChildIndicatorPolicy(ShowIndicator);
}

QStringList DirTreeItem::headerLabels() { return {"Folder", "Size", "On disk", "Percent"}; }

std::int64_t DirTreeItem::referenceSize(const DirInfo& top) {
  if (top.Size != 0) return top.Size;
  std::int64_t sum = 0;
  for (const auto& child : top.Children) sum += child->Size;
  return sum;
}

double DirTreeItem::percentage() const {
  const DirInfo* parentDir = kind_ == Kind::Child ? dirOfRow(parent()) : nullptr;
  const std::int64_t reference = parentDir != nullptr ? parentDir->Size : referenceSize(*dir_);
  if (reference <= 0) return 0.0;
  return static_cast<double>(dir_->Size) / static_cast<double>(reference) * 100;
}

QVariant DirTreeItem::data(int column, int role) const {
  if (role == Qt::DisplayRole || role == Qt::EditRole) {
    switch (column) {
      case kFolderColumn: return QString::fromStdString(diskanalyzer::GetBaseName(dir_->Path));
      case kSizeColumn: return QString::fromStdString(diskanalyzer::FormatSize(dir_->Size));
      case kOnDiskColumn:
        // Unknown for a tree loaded from a file saved without it.
        if (dir_->OnDisk == diskanalyzer::kOnDiskUnknown) return QString(QChar(0x2013));
        return QString::fromStdString(diskanalyzer::FormatSize(dir_->OnDisk));
      case kPercentColumn: return percentBarText(percentage());
      default: break;
    }
  } else if ((role == Qt::UserRole || role == Qt::ToolTipRole) && column == kFolderColumn) {
    // A tooltip set on the row says more: what in it could not be read.
    if (role == Qt::ToolTipRole) {
      if (QVariant set = QTreeWidgetItem::data(column, role); set.isValid()) return set;
    }
    // As a tooltip: the name may be elided, and the path says where it lies.
    return QString::fromStdString(dir_->Path);
  } else if (role == kPercentageRole && column == kPercentColumn) {
    return percentage();
  }
  return QTreeWidgetItem::data(column, role);
}

bool DirTreeItem::operator<(const QTreeWidgetItem& other) const {
  const QTreeWidget* tree = treeWidget();
  const DirInfo* otherDir = dirOfRow(&other);
  // Siblings' shares follow their sizes. The share's text would sort "9.5%"
  // after "10.0%", and some Qt versions take rows out of their parent while
  // sorting, which leaves no parent to take a share of.
  if (tree != nullptr && otherDir != nullptr &&
      (tree->sortColumn() == kSizeColumn || tree->sortColumn() == kPercentColumn)) {
    return dir_->Size < otherDir->Size;
  }
  if (tree != nullptr && otherDir != nullptr && tree->sortColumn() == kOnDiskColumn) {
    return dir_->OnDisk < otherDir->OnDisk;
  }
  return QTreeWidgetItem::operator<(other);
}

const DirInfo* dirOfRow(const QTreeWidgetItem* row) {
  if (row == nullptr || row->type() != DirTreeItem::kType) return nullptr;
  return static_cast<const DirTreeItem*>(row)->dir();
}

}  // namespace gui
