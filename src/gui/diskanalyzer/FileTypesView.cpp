/*
 * Shows how many bytes and files each extension accounts for, as a sortable list with a bar for
 * the share. New statistics rebuild the list from nothing: the total is summed first, then each
 * row works out its share from it. Rows keep their raw numbers beside the formatted text, and
 * sorting, the bar and the CSV rows work from those numbers. Without statistics the list is
 * emptied and a placeholder takes its place.
 */
#include "gui/diskanalyzer/FileTypesView.h"

#include <QHeaderView>
#include <algorithm>
#include <limits>
#include <utility>

#include "diskanalyzer/Analyzer.h"
#include "gui/diskanalyzer/DirTreeItem.h"
#include "gui/diskanalyzer/PercentBarDelegate.h"

namespace gui {

using diskanalyzer::TypeTotal;

QString typeText(const std::string& extension) {
  return extension.empty() ? QString("(none)") : QString::fromStdString("." + extension);
}

QStringList FileTypeItem::headerLabels() { return {"Type", "Size", "Share", "Files"}; }

// `total_` is declared before `share_` and so is filled first; the share must read the member, as
// the parameter has been moved from. 250 of 1000 bytes give 25.0, and a sum of 0 gives 0.0 rather
// than a division by zero.
FileTypeItem::FileTypeItem(TypeTotal total, std::int64_t allBytes)
    : QTreeWidgetItem(kType),
      total_(std::move(total)),
      // Never above 100 when the sum of all bytes has stopped at its largest.
      share_(allBytes > 0 ? std::min(100.0, static_cast<double>(total_.Bytes) / static_cast<double>(allBytes) * 100)
                          : 0.0) {
  setText(kTypeColumn, typeText(total_.Extension));
  setText(kSizeColumn, QString::fromStdString(diskanalyzer::FormatSize(total_.Bytes)));
  setText(kShareColumn, percentBarText(share_));
  setText(kFilesColumn, QString::number(total_.Files));
  setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
  setTextAlignment(kFilesColumn, Qt::AlignRight | Qt::AlignVCenter);
}

QVariant FileTypeItem::data(int column, int role) const {
  // Hands the bar the unrounded number; every other role and column is answered by the base class.
  if (role == DirTreeItem::kPercentageRole && column == kShareColumn) return share_;
  return QTreeWidgetItem::data(column, role);
}

// As texts, "9" files would sort after "10". Share can compare bytes because all rows are divided
// by the same sum.
bool FileTypeItem::operator<(const QTreeWidgetItem& other) const {
  const QTreeWidget* tree = treeWidget();
  if (tree == nullptr || other.type() != kType) return QTreeWidgetItem::operator<(other);
  const TypeTotal& theirs = static_cast<const FileTypeItem&>(other).total_;
  switch (tree->sortColumn()) {
    case kSizeColumn:
    case kShareColumn: return total_.Bytes < theirs.Bytes;
    case kFilesColumn: return total_.Files < theirs.Files;
    // Compares the shown texts, so "(none)" comes before ".mp4": a parenthesis sorts below a dot.
    default: return typeText(total_.Extension) < typeText(theirs.Extension);
  }
}

FileTypesView::FileTypesView(QWidget* parent) : QStackedWidget(parent) {
  placeholder = new QLabel("Analyze to see file types");
  placeholder->setAlignment(Qt::AlignCenter);
  addWidget(placeholder);

  list = new QTreeWidget();
  list->setColumnCount(4);
  list->setHeaderLabels(FileTypeItem::headerLabels());
  list->setRootIsDecorated(false);
  list->setAlternatingRowColors(true);
  list->setUniformRowHeights(true);
  list->setSortingEnabled(true);
  // Only the order at the start: clearing the rows later keeps the column the user chose.
  list->sortByColumn(FileTypeItem::kSizeColumn, Qt::DescendingOrder);
  // The view does not take over a delegate, so the list is made its parent to delete it.
  list->setItemDelegateForColumn(FileTypeItem::kShareColumn, new PercentBarDelegate(list));
  // The bar takes the room left; the count sits beside it.
  list->header()->setStretchLastSection(false);
  list->header()->setSectionResizeMode(FileTypeItem::kShareColumn, QHeaderView::Stretch);
  addWidget(list);

  connect(list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* row) {
    // The type check is what makes the cast below valid.
    if (row != nullptr && row->type() == FileTypeItem::kType) {
      emit typeClicked(QString::fromStdString(static_cast<const FileTypeItem*>(row)->total().Extension));
    }
  });
}

void FileTypesView::showStatistics(const diskanalyzer::FileStatistics* statistics) {
  // Done before the null check, so that csvRows() returns nothing while the placeholder shows.
  list->clear();
  if (statistics == nullptr) {
    setCurrentWidget(placeholder);
    return;
  }
  const std::vector<TypeTotal> totals = statistics->Types.LargestFirst();
  // Each type's bytes fit in 64 bits, their sum need not (a damaged or hostile
  // file's): it stops at the largest value.
  std::int64_t allBytes = 0;
  for (const TypeTotal& total : totals) {
    // On overflow the builtin stores the wrapped sum, which is replaced at once: the largest value
    // plus 5 would otherwise turn negative and make every share 0.
    if (__builtin_add_overflow(allBytes, total.Bytes, &allBytes)) allBytes = std::numeric_limits<std::int64_t>::max();
  }
  QList<QTreeWidgetItem*> rows;
  // A second pass, since each share needs the finished sum. The list owns the rows once they are
  // added.
  for (const TypeTotal& total : totals) rows.append(new FileTypeItem(total, allBytes));
  list->addTopLevelItems(rows);
  list->resizeColumnToContents(FileTypeItem::kTypeColumn);
  list->resizeColumnToContents(FileTypeItem::kSizeColumn);
  list->resizeColumnToContents(FileTypeItem::kFilesColumn);
  setCurrentWidget(list);
}

std::vector<diskanalyzer::CsvRow> FileTypesView::csvRows() const {
  std::vector<diskanalyzer::CsvRow> rows;
  // Walks the rows in their present sort order. Bytes are written in full, not as the Size column
  // shortens them, and a share of 12.34 becomes "12.3".
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = list->topLevelItem(i);
    if (row->type() != FileTypeItem::kType) continue;
    const auto& item = static_cast<const FileTypeItem&>(*row);
    // QString::number never follows the locale.
    rows.push_back({typeText(item.total().Extension).toStdString(), std::to_string(item.total().Bytes),
                    QString::number(item.share(), 'f', 1).toStdString(), std::to_string(item.total().Files)});
  }
  return rows;
}

}  // namespace gui
