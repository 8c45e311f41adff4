/*
 * Writes the shown tree and tables to CSV files and opens ncdu or gdu exports as a result of their
 * own. Both directions ask for the file on the GUI thread, do the reading or writing on a
 * background task, and report back through postToGui if the page still exists. The three exports
 * share writeExport and finishExport. An import travels as an OpenedExport to finishImport, which
 * hands the tree to showResult and then marks the page as showing an export.
 */
#include <QMessageBox>
#include <QPointer>
#include <string>
#include <utility>

#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/ShownTree.h"
#include "gui/diskanalyzer/BackgroundTask.h"
#include "gui/diskanalyzer/DiskAnalyzerTab.h"

namespace gui {

using diskanalyzer::DirInfo;

namespace {

diskanalyzer::CsvRow csvHeader(const QStringList& labels) {
  diskanalyzer::CsvRow header;
  for (const QString& label : labels) header.push_back(label.toStdString());
  return header;
}

// "ncdu 1.18, 2026-12-01 10:00" as far as the export says.
std::string describeMaker(const std::string& program, std::chrono::system_clock::time_point timestamp) {
  std::string text = program;
  // A default time point stands for an unknown time. With a program but no time the result is "
  // (ncdu 1.18)"; with neither it is empty, so the caller can append it either way.
  if (timestamp != std::chrono::system_clock::time_point{}) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timestamp.time_since_epoch()).count();
    text += (text.empty() ? "" : ", ") + formatModified(seconds).toStdString();
  }
  return text.empty() ? "" : " (" + text + ")";
}

}  // namespace

void DiskAnalyzerTab::exportTree() {
  if (rootData == nullptr) return;
  // An empty answer means the dialog was cancelled, and nothing is written.
  const std::string file = services_.chooseExportFile(this, "Export the directory tree", "tree.csv");
  if (file.empty()) return;
  // Both stay alive and unchanged while the task writes, whatever is shown meanwhile.
  writeExport(file, [root = rootData, compared = comparison_, write = services_.writeTreeCsv](const std::string& path) {
    return write(path, *root, compared ? &compared->comparison : nullptr);
  });
}

void DiskAnalyzerTab::exportLargestFiles() {
  exportTable("Export the largest files", "largest-files.csv", LargeFileItem::headerLabels(),
              [this] { return largestFilesView->csvRows(); });
}

void DiskAnalyzerTab::exportFileTypes() {
  exportTable("Export the file types", "file-types.csv", FileTypeItem::headerLabels(),
              [this] { return fileTypesView->csvRows(); });
}

// Gathers the rows through shownRows before the task starts, so the view is read on the GUI thread
// and the task works on copies.
void DiskAnalyzerTab::exportTable(const char* title, const char* defaultName, const QStringList& labels,
                                  const std::function<std::vector<diskanalyzer::CsvRow>()>& shownRows) {
  if (statistics == nullptr) return;
  const std::string file = services_.chooseExportFile(this, title, defaultName);
  if (file.empty()) return;
  // The rows as shown when asked, whatever is shown while the task writes.
  writeExport(file, [header = csvHeader(labels), rows = shownRows(),
                     write = services_.writeTableCsv](const std::string& path) { return write(path, header, rows); });
}

// Runs `write` on a background task and reports its result on the page. The page is reached
// through a QPointer, so the file is still written when the page has been closed, just without a
// message.
void DiskAnalyzerTab::writeExport(const std::string& file,
                                  std::function<platform::MaybeError(const std::string& file)> write) {
  QPointer<DiskAnalyzerTab> tab(this);
  startBackgroundTask([tab, file, write = std::move(write)] {
    const platform::MaybeError error = write(file);
    // The step borrows the task's local variables by reference, so it relies on postToGui not
    // returning before the step has run.
    postToGui([&] {
      if (tab) tab->finishExport(file, error);
    });
  });
}

void DiskAnalyzerTab::finishExport(const std::string& file, const platform::MaybeError& error) {
  // An empty MaybeError means success.
  if (!error) {
    statusLabel->setText(QString::fromStdString("Exported to " + file));
    return;
  }
  QMessageBox failure(QMessageBox::Critical, "Export Failed",
                      QString::fromStdString("Could not export to " + file + ":\n" + error->Message()), QMessageBox::Ok,
                      this);
  failure.exec();
}

void DiskAnalyzerTab::onOpenExportClicked() {
  // One import at a time, and none begins during a run or a removal.
  if (run_.running() || removalInProgress_ || importInProgress_) return;
  const std::string file = services_.chooseImportFile(this);
  if (file.empty()) return;
  // Stays up until finishImport lowers it, which it does on failure as well as on success.
  importInProgress_ = true;
  openExportBtn->setEnabled(false);
  QPointer<DiskAnalyzerTab> tab(this);
  startBackgroundTask([tab, file, read = services_.readExport] {
    OpenedExport opened{.file = file};
    auto imported = read(file);
    // Both kinds of failure travel in opened.error: a file that could not be read, and one that
    // was read but holds no directory. Without an error finishImport can therefore count on
    // opened.root being set.
    if (!imported) {
      opened.error = imported.error();
    } else if (imported.value().Root == nullptr) {
      opened.error = platform::Error(file + ": the export holds no directory");
    } else {
      auto& analysis = imported.value();
      // Done here on the task, so that the GUI thread receives a tree ready to show.
      opened.root = diskanalyzer::PrepareForShowing(std::move(analysis.Root));
      opened.statistics = std::make_shared<const diskanalyzer::FileStatistics>(std::move(analysis.Statistics));
      opened.program = analysis.Program;
      opened.timestamp = analysis.Timestamp;
      // The status line needs the number of excluded entries, not their names.
      opened.excluded = analysis.Excluded.size();
    }
    postToGui([&] {
      if (tab) tab->finishImport(std::move(opened));
    });
  });
}

void DiskAnalyzerTab::finishImport(OpenedExport opened) {
  importInProgress_ = false;
  // If a run has started in the meantime the button stays disabled, and showRunning enables it
  // when the run ends.
  openExportBtn->setEnabled(!run_.running());
  if (opened.error) {
    // What is shown stays as it was.
    QMessageBox failure(QMessageBox::Critical, "Open Export Failed",
                        QString::fromStdString("Could not open " + opened.file + " as an ncdu or gdu export:\n" +
                                               opened.error->Message()),
                        QMessageBox::Ok, this);
    failure.exec();
    return;
  }
  // The rows of folders the exporter could not read say so, as after an analysis here.
  std::string notes = noteUnreadable(*opened.root, opened.statistics.get());
  // One excluded entry adds "; 1 entry was excluded by the exporter", three add "; 3 entries were
  // excluded by the exporter", and none adds nothing.
  if (opened.excluded > 0) {
    notes += "; " + std::to_string(opened.excluded) + (opened.excluded == 1 ? " entry was" : " entries were") +
             " excluded by the exporter";
  }
  // Size and path are copied now because the move into showResult empties opened.root.
  const std::int64_t size = opened.root->Size;
  const std::string analysedPath = opened.root->Path;
  showResult(std::move(opened.root), std::move(opened.statistics));
  // Set after showResult, which clears it. The path line is then refreshed, as showResult drew it
  // while shownExport_ was still empty. The Delete key does nothing in the tree as long as
  // shownExport_ holds a name.
  shownExport_ = opened.file;
  showCurrentPath();
  // The space summary belongs to a drive of this machine, not to an imported tree.
  spaceLabel->hide();
  progressBar->hide();
  statusLabel->setText(QString::fromStdString("Opened the export of " + analysedPath +
                                              describeMaker(opened.program, opened.timestamp) + " from " + opened.file +
                                              ": " + diskanalyzer::FormatSize(size) + " used" + notes +
                                              "; another machine's paths, nothing is opened or deleted"));
}

}  // namespace gui
