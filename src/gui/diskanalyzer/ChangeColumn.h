#pragma once

#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "diskanalyzer/CacheFormat.h"
#include "diskanalyzer/DirInfo.h"
#include "diskanalyzer/TreeComparison.h"
#include "platform/Result.h"

namespace gui {

// The shown tree compared with the previous analysis of its drive or folder;
// it holds both trees, which the comparison points into.
struct ComparedAnalysis {
  ComparedAnalysis(std::shared_ptr<const diskanalyzer::DirInfo> previousTree,
                   std::shared_ptr<const diskanalyzer::DirInfo> currentTree,
                   std::chrono::system_clock::time_point previousSavedAt)
      : previous(std::move(previousTree)),
        current(std::move(currentTree)),
        savedAt(previousSavedAt),
        comparison(*previous, *current) {}

  const std::shared_ptr<const diskanalyzer::DirInfo> previous;
  const std::shared_ptr<const diskanalyzer::DirInfo> current;
  const std::chrono::system_clock::time_point savedAt;  // of the previous analysis
  const diskanalyzer::TreeComparison comparison;
};

// Reads the previous analysis of a drive or folder (called on a background task).
using PreviousLoader = std::function<platform::Result<diskanalyzer::CacheData>(const std::string& drivePath)>;

// `current` compared with the previous analysis of `drivePath`; null when
// there is none, or it cannot be read. Takes as long as both trees are big:
// for a background task.
std::shared_ptr<const ComparedAnalysis> CompareWithPrevious(const PreviousLoader& load, const std::string& drivePath,
                                                            std::shared_ptr<const diskanalyzer::DirInfo> current);

// The Disk Analyzer's directory tree: its rows take their Change from the
// comparison the tab sets, which must outlive the rows that show it.
class DirTreeWidget : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  const diskanalyzer::TreeComparison* comparison = nullptr;  // null: no previous analysis
};

// Bytes gained as "+1.5 MB", lost as "−1.5 MB", "0 B" for none.
QString changeText(std::int64_t change);

// The previous analysis's date as the Change column's tooltip names it.
QString changeHeaderTip(std::chrono::system_clock::time_point previousSavedAt);

// A row under "(removed)": a directory the previous analysis had below the
// row's parent and the shown one has no more, with its old size; or, with a
// null directory, the "(removed)" row itself, holding them all. Neither can
// be acted on: the directory is gone.
class RemovedTreeItem : public QTreeWidgetItem {
 public:
  static constexpr int kType = QTreeWidgetItem::UserType + 4;

  // The "(removed)" row of `parent` (a node of the current tree), with a row for each directory the comparison says
  // it lost.
  static RemovedTreeItem* newRemovedRows(const diskanalyzer::TreeComparison& comparison,
                                         const diskanalyzer::DirInfo& parent);

  RemovedTreeItem(const diskanalyzer::DirInfo* removed, std::int64_t oldSize);

  std::int64_t oldSize() const { return oldSize_; }
  QVariant data(int column, int role) const override;
  bool operator<(const QTreeWidgetItem& other) const override;

 private:
  const diskanalyzer::DirInfo* removed_;  // of the previous tree; null for the "(removed)" row
  std::int64_t oldSize_;
};

}  // namespace gui
