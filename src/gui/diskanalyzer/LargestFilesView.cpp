/*
 * Shows the largest files as a sortable list, or a placeholder when there are no statistics. Each
 * row owns a copy of its file, and sorting, removal and export read that copy through fileOfRow
 * instead of parsing the cell texts. Rows live until the next showStatistics or their own removal,
 * and pointers from fileOfRow end with them.
 */
#include "gui/diskanalyzer/LargestFilesView.h"

#include <QDateTime>
#include <QHeaderView>
#include <utility>

#include "diskanalyzer/Analyzer.h"

namespace gui {

using diskanalyzer::LargeFile;

QString formatModified(std::int64_t secondsSinceEpoch) {
  return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toString("yyyy-MM-dd HH:mm");
}

QStringList LargeFileItem::headerLabels() { return {"Size", "Path", "Modified"}; }

// The texts are taken from file_, because the parameter has been moved from by then.
LargeFileItem::LargeFileItem(LargeFile file) : QTreeWidgetItem(kType), file_(std::move(file)) {
  setText(kSizeColumn, QString::fromStdString(diskanalyzer::FormatSize(file_.Size)));
  setText(kPathColumn, QString::fromStdString(file_.Path));
  setText(kModifiedColumn, formatModified(file_.Modified));
  setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
  // As a tooltip: a long path is elided in its column.
  setToolTip(kPathColumn, text(kPathColumn));
}

// As numbers 900 comes before 1000, while as texts "1000" would come first. A row outside a tree
// has no sort column, and a row of another type has no file, so both fall back to the base
// comparison.
bool LargeFileItem::operator<(const QTreeWidgetItem& other) const {
  const QTreeWidget* tree = treeWidget();
  const LargeFile* otherFile = fileOfRow(&other);
  if (tree == nullptr || otherFile == nullptr) return QTreeWidgetItem::operator<(other);
  switch (tree->sortColumn()) {
    case kSizeColumn: return file_.Size < otherFile->Size;
    case kModifiedColumn: return file_.Modified < otherFile->Modified;
    default: return file_.Path < otherFile->Path;
  }
}

const LargeFile* fileOfRow(const QTreeWidgetItem* row) {
  // The type check is what makes the cast below valid.
  if (row == nullptr || row->type() != LargeFileItem::kType) return nullptr;
  return &static_cast<const LargeFileItem*>(row)->file();
}

LargestFilesView::LargestFilesView(QWidget* parent) : QStackedWidget(parent) {
  placeholder = new QLabel("Analyze to see the largest files");
  placeholder->setAlignment(Qt::AlignCenter);
  addWidget(placeholder);

  list = new QTreeWidget();
  list->setColumnCount(3);
  list->setHeaderLabels(LargeFileItem::headerLabels());
  list->setRootIsDecorated(false);
  list->setAlternatingRowColors(true);
  list->setUniformRowHeights(true);
  list->setTextElideMode(Qt::ElideMiddle);
  list->setSortingEnabled(true);
  list->sortByColumn(LargeFileItem::kSizeColumn, Qt::DescendingOrder);
  // Path alone takes the spare width; Size and Modified are fitted to their contents once rows are
  // there.
  list->header()->setStretchLastSection(false);
  list->header()->setSectionResizeMode(LargeFileItem::kPathColumn, QHeaderView::Stretch);
  addWidget(list);
}

void LargestFilesView::showStatistics(const diskanalyzer::FileStatistics* statistics) {
  // Clears before the null check, so that behind the placeholder no old rows remain for csvRows to
  // export.
  list->clear();
  if (statistics == nullptr) {
    setCurrentWidget(placeholder);
    return;
  }
  QList<QTreeWidgetItem*> rows;
  for (LargeFile& file : statistics->Largest.Sorted()) rows.append(new LargeFileItem(std::move(file)));
  // The list takes ownership of the rows.
  list->addTopLevelItems(rows);
  list->resizeColumnToContents(LargeFileItem::kSizeColumn);
  list->resizeColumnToContents(LargeFileItem::kModifiedColumn);
  setCurrentWidget(list);
}

void LargestFilesView::removeFile(const std::string& path) {
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const LargeFile* file = fileOfRow(list->topLevelItem(i));
    if (file != nullptr && file->Path == path) {
      // Taking a row out hands its ownership to the caller, hence the delete. The loop ends here
      // because the indices after it have shifted.
      delete list->takeTopLevelItem(i);
      return;
    }
  }
}

}  // namespace gui

namespace gui {

// Follows the list's current sort order, and gives no rows while the placeholder is shown.
std::vector<diskanalyzer::CsvRow> LargestFilesView::csvRows() const {
  std::vector<diskanalyzer::CsvRow> rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (const LargeFile* file = fileOfRow(list->topLevelItem(i))) {
      rows.push_back({std::to_string(file->Size), file->Path, formatModified(file->Modified).toStdString()});
    }
  }
  return rows;
}

}  // namespace gui
