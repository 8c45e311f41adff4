/*
 * Supplies the text, percentage and sort order of the directory tree's rows. A DirTreeItem keeps
 * only a pointer to its directory, and data() works out each cell when the view asks, taking the
 * share from the parent row and the change from the comparison held by the tree widget. Sorting
 * runs from operator< through sortsBefore to sortNumber, which also understands RemovedTreeItem
 * rows, so both kinds can stand among the same siblings. Rows are told apart by type() before any
 * cast.
 */
#include "gui/diskanalyzer/DirTreeItem.h"

#include <QTreeWidget>
#include <algorithm>
#include <cmath>

#include "diskanalyzer/AnalysisText.h"
#include "diskanalyzer/Analyzer.h"
#include "gui/diskanalyzer/ChangeColumn.h"

namespace gui {

using diskanalyzer::DirInfo;

namespace {

// With 20 cells each one stands for 5 percent, the divisor in percentBarText; the two must change
// together.
constexpr int kBarCells = 20;

// Null when the row is in no tree, when its tree is not a DirTreeWidget, or when no comparison is
// set.
const diskanalyzer::TreeComparison* comparisonOf(const QTreeWidgetItem& row) {
  const auto* tree = dynamic_cast<const DirTreeWidget*>(row.treeWidget());
  return tree != nullptr ? tree->comparison : nullptr;
}

}  // namespace

// Stops the build if a new field no longer fits in the padding and makes every row bigger.
static_assert(sizeof(DirTreeItem) == sizeof(QTreeWidgetItem) + sizeof(void*), "a row should cost one pointer");

QString percentBarText(double percentage) {
  // Rounds down, so 99.9 fills 19 cells and only 100 or more fills all 20. The clamp keeps both
  // cell counts from going negative; the figure after the bar is not clamped.
  const int filled = static_cast<int>(std::clamp(std::trunc(percentage / 5), 0.0, double{kBarCells}));
  QString bar(filled, QChar(0x2588));
  bar.append(QString(kBarCells - filled, QChar(0x2591)));
  return bar + " " + percentFigureText(percentage);
}

QString percentFigureText(double percentage) { return QString::asprintf("%.1f%%", percentage); }

// `dir` must not be null: it is read at once for its children.
DirTreeItem::DirTreeItem(const DirInfo* dir, Kind kind) : QTreeWidgetItem(kType), kind_(kind), dir_(dir) {
  // Its rows below are made only when it is first expanded.
  if (!dir->Children.empty()) setChildIndicatorPolicy(ShowIndicator);
}

QStringList DirTreeItem::headerLabels() { return {"Folder", "Size", "On disk", "Percent", "Change"}; }

std::int64_t DirTreeItem::referenceSize(const DirInfo& top) {
  if (top.Size != 0) return top.Size;
  std::int64_t sum = 0;
  for (const auto& child : top.Children) sum += child->Size;
  return sum;
}

// A child of 50 bytes under a parent of 200 gives 25. A top row, or a child whose parent is not a
// directory row, is measured against its own reference size, which gives 100 if its size is above
// 0. The check for a reference of 0 or less avoids dividing by zero.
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
      case kChangeColumn: {
        const diskanalyzer::TreeComparison* comparison = comparisonOf(*this);
        if (comparison == nullptr) return QString();
        const auto previous = comparison->PreviousSize(*dir_);
        // A directory with no previous size reads "new", while one whose size is unchanged goes
        // through changeText(0).
        return previous ? changeText(dir_->Size - *previous) : QString("new");
      }
      default: break;
    }
  } else if ((role == Qt::UserRole || role == Qt::ToolTipRole) && column == kFolderColumn) {
    // A tooltip set on the row says more: what in it could not be read.
    if (role == Qt::ToolTipRole) {
      // Only the tooltip role looks for a stored value; Qt::UserRole gives the plain path whatever
      // tooltip was set.
      if (QVariant set = QTreeWidgetItem::data(column, role); set.isValid()) return set;
    }
    // As a tooltip: the name may be elided, and the path says where it lies.
    return QString::fromStdString(dir_->Path);
  } else if (role == kPercentageRole && column == kPercentColumn) {
    return percentage();
  }
  return QTreeWidgetItem::data(column, role);
}

bool DirTreeItem::operator<(const QTreeWidgetItem& other) const { return sortsBefore(*this, other); }

// In the Change column, a directory that went from 100 to 250 bytes gives 150, a new one of 250
// gives 250, and a removed one of 100 gives -100.
std::optional<std::int64_t> sortNumber(const QTreeWidgetItem& row, int column) {
  if (row.type() == RemovedTreeItem::kType) {
    const auto* removed = static_cast<const RemovedTreeItem*>(&row);
    switch (column) {
      case DirTreeItem::kSizeColumn:
      case DirTreeItem::kPercentColumn: return removed->oldSize();
      // The same marker as a directory whose size on disk is unknown, so the two sort together.
      case DirTreeItem::kOnDiskColumn: return diskanalyzer::kOnDiskUnknown;
      case DirTreeItem::kChangeColumn: return -removed->oldSize();
      default: return std::nullopt;
    }
  }
  const DirInfo* dir = dirOfRow(&row);
  if (dir == nullptr) return std::nullopt;
  switch (column) {
    // The share's text would sort "9.5%" after "10.0%", and some Qt versions
    // take rows out of their parent while sorting, which leaves no parent to
    // take a share of.
    case DirTreeItem::kSizeColumn:
    case DirTreeItem::kPercentColumn: return dir->Size;
    case DirTreeItem::kOnDiskColumn: return dir->OnDisk;
    case DirTreeItem::kChangeColumn: {
      const diskanalyzer::TreeComparison* comparison = comparisonOf(row);
      // Without a comparison the rows all tie in this column, rather than falling back to text.
      if (comparison == nullptr) return 0;
      // A new directory gained all it has.
      return dir->Size - comparison->PreviousSize(*dir).value_or(0);
    }
    default: return std::nullopt;
  }
}

// The Folder column has no number, so it ends in the text comparison below, as does a row outside
// a tree.
bool sortsBefore(const QTreeWidgetItem& row, const QTreeWidgetItem& other) {
  const QTreeWidget* tree = row.treeWidget();
  if (tree != nullptr) {
    const auto mine = sortNumber(row, tree->sortColumn());
    const auto theirs = sortNumber(other, tree->sortColumn());
    if (mine && theirs) return *mine < *theirs;
  }
  // The qualified name is needed: a virtual call would come back through the row's operator< to
  // this function and never end.
  return row.QTreeWidgetItem::operator<(other);
}

const DirInfo* dirOfRow(const QTreeWidgetItem* row) {
  // The type check is what makes the static_cast below valid, so no other row class may use
  // DirTreeItem::kType.
  if (row == nullptr || row->type() != DirTreeItem::kType) return nullptr;
  return static_cast<const DirTreeItem*>(row)->dir();
}

}  // namespace gui
