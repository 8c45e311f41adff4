#pragma once

#include <QLabel>
#include <QObject>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVariant>
#include <cstdint>
#include <vector>

#include "diskanalyzer/AnalysisExport.h"
#include "diskanalyzer/FileStatistics.h"

namespace gui {

// ".mp4" for "mp4"; "(none)" for the files without an extension.
QString typeText(const std::string& extension);

// One row of the file types: an extension's totals and its share of all
// files' bytes.
class FileTypeItem : public QTreeWidgetItem {
 public:
  static constexpr int kType = QTreeWidgetItem::UserType + 3;
  static constexpr int kTypeColumn = 0;
  static constexpr int kSizeColumn = 1;
  static constexpr int kShareColumn = 2;
  static constexpr int kFilesColumn = 3;

  // "Type", "Size", "Share", "Files".
  static QStringList headerLabels();

  FileTypeItem(diskanalyzer::TypeTotal total, std::int64_t allBytes);

  const diskanalyzer::TypeTotal& total() const { return total_; }
  double share() const { return share_; }

  // The Share column's percentage (DirTreeItem::kPercentageRole) for its bar.
  QVariant data(int column, int role) const override;
  // Size, Share and Files compare their numbers, not their texts.
  bool operator<(const QTreeWidgetItem& other) const override;

 private:
  diskanalyzer::TypeTotal total_;
  double share_;  // percent of all files' bytes
};

// The Disk Analyzer's "File types": bytes and files per extension, largest
// first, each with its share as a bar. Until an analysis has gathered them
// (nothing analysed yet, or a tree from the cache) it says so instead.
class FileTypesView : public QStackedWidget {
  Q_OBJECT

 public:
  explicit FileTypesView(QWidget* parent = nullptr);

  // The totals of `statistics`; null shows the placeholder.
  void showStatistics(const diskanalyzer::FileStatistics* statistics);
  // The rows as shown, in their order, for a CSV export: type, bytes, share
  // in percent with one decimal and files.
  std::vector<diskanalyzer::CsvRow> csvRows() const;

  QLabel* placeholder = nullptr;  // "Analyze to see file types"
  QTreeWidget* list = nullptr;

 signals:
  // A type's row was clicked: its extension, lower-case, without the dot;
  // empty for the files that have none.
  void typeClicked(const QString& extension);
};

}  // namespace gui
