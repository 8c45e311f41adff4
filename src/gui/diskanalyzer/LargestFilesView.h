#pragma once

#include <QLabel>
#include <QStackedWidget>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <cstdint>
#include <string>
#include <vector>

#include "diskanalyzer/AnalysisExport.h"
#include "diskanalyzer/FileStatistics.h"

namespace gui {

// The time of a file's last change as the user's clock shows it:
// "2026-12-15 14:03".
QString formatModified(std::int64_t secondsSinceEpoch);

// One row of the largest files: the file as the analysis saw it.
class LargeFileItem : public QTreeWidgetItem {
 public:
  static constexpr int kType = QTreeWidgetItem::UserType + 2;
  static constexpr int kSizeColumn = 0;
  static constexpr int kPathColumn = 1;
  static constexpr int kModifiedColumn = 2;

  // "Size", "Path", "Modified".
  static QStringList headerLabels();

  explicit LargeFileItem(diskanalyzer::LargeFile file);

  const diskanalyzer::LargeFile& file() const { return file_; }

  // Size and Modified compare their numbers, not their texts.
  bool operator<(const QTreeWidgetItem& other) const override;

 private:
  diskanalyzer::LargeFile file_;
};

// The file of a row; null for a row that is not a LargeFileItem.
const diskanalyzer::LargeFile* fileOfRow(const QTreeWidgetItem* row);

// The Disk Analyzer's "Largest files": the files an analysis found largest,
// largest first, sortable by each column. Until an analysis has gathered
// them (nothing analysed yet, or a tree from the cache) it says so instead.
class LargestFilesView : public QStackedWidget {
 public:
  explicit LargestFilesView(QWidget* parent = nullptr);

  // The files of `statistics`; null shows the placeholder.
  void showStatistics(const diskanalyzer::FileStatistics* statistics);
  // Takes the row of the file at `path` away, if there is one.
  void removeFile(const std::string& path);
  // The rows as shown, in their order, for a CSV export: bytes, path and
  // time of the last change.
  std::vector<diskanalyzer::CsvRow> csvRows() const;

  QLabel* placeholder = nullptr;  // "Analyze to see the largest files"
  QTreeWidget* list = nullptr;
};

}  // namespace gui
