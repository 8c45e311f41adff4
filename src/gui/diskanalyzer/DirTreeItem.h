#pragma once

#include <QStringList>
#include <QTreeWidgetItem>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <string>

#include "diskanalyzer/DirInfo.h"

namespace gui {

// Twenty cells of "█" and "░" for the percentage, then the percentage with one
// decimal: "█████████░░░░░░░░░░░ 45.3%".
QString percentBarText(double percentage);

// The percentage with one decimal, as percentBarText ends: "45.3%".
QString percentFigureText(double percentage);

// One row of the directory tree. A system drive has hundreds of thousands of
// directories, so a row holds nothing but its directory and makes its Folder,
// Size, On disk, Percent and Change texts when the view asks for them; a row with directories
// below shows that it can be expanded before their rows are made. Its
// percentage is taken against the directory of its parent row, or, for the
// top row, against the top directory's own size (the sum of its children's
// when that is 0).
// The directory must outlive the row: the tab renders anew before it lets a
// tree go.
class DirTreeItem : public QTreeWidgetItem {
 public:
  static constexpr int kType = QTreeWidgetItem::UserType + 1;
  static constexpr int kFolderColumn = 0;
  static constexpr int kSizeColumn = 1;
  static constexpr int kOnDiskColumn = 2;
  static constexpr int kPercentColumn = 3;
  // Bytes gained or lost since the previous analysis, which the tree widget
  // (a DirTreeWidget) knows; empty without one.
  static constexpr int kChangeColumn = 4;
  // The Percent column's percentage as a number, for drawing its bar.
  static constexpr int kPercentageRole = Qt::UserRole + 1;

  enum class Kind : bool { Top, Child };

  // "Folder", "Size", "On disk", "Percent", "Change".
  static QStringList headerLabels();

  DirTreeItem(const diskanalyzer::DirInfo* dir, Kind kind);

  const diskanalyzer::DirInfo* dir() const { return dir_; }
  double percentage() const;

  QVariant data(int column, int role) const override;
  // The Size, On disk, Percent and Change columns compare bytes, not texts.
  bool operator<(const QTreeWidgetItem& other) const override;

  // The size a top row's percentage is taken against; 0 renders no rows.
  static std::int64_t referenceSize(const diskanalyzer::DirInfo& top);

 private:
  // Declared first so that it lands in the base's tail padding: with the
  // pointer the row then fits the allocator's 112-byte block.
  Kind kind_;
  const diskanalyzer::DirInfo* dir_;
};

// The number a row sorts by in the column: bytes in Size, On disk and Change,
// Size's in Percent (siblings' shares follow their sizes), for the rows of
// directories and of removed ones alike; nothing for other rows or columns.
std::optional<std::int64_t> sortNumber(const QTreeWidgetItem& row, int column);
// The order of two rows of the tree by its sort column: by sortNumber where
// both have one, by text otherwise.
bool sortsBefore(const QTreeWidgetItem& row, const QTreeWidgetItem& other);

// The directory of a row; null for a row that is not a DirTreeItem.
const diskanalyzer::DirInfo* dirOfRow(const QTreeWidgetItem* row);

}  // namespace gui
