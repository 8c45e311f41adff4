/*
 * Runs scans and removals inside the button handlers. Each handler calls beginWork, loads the
 * configuration, lets a scanner work, flushes the last messages, calls endWork and writes a
 * report. Meanwhile the scanner calls back into reportProgress, which from time to time lets Qt
 * handle events; there a click on Stop or a closing window sets stopRequested, which the scanner's
 * stop check reads. scanResult carries the found files from a scan to the removal after it.
 */
#include "gui/cleaner/SimpleTab.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <string>
#include <utility>
#include <vector>

#include "config/Config.h"
#include "scanner/DisplayText.h"

namespace gui {

namespace {

// About one frame: the window still repaints many times a second.
constexpr std::chrono::milliseconds kEventInterval{16};

// The heading and one indented line per error, or nothing without errors.
void appendErrors(std::string& report, const char* heading, const std::vector<std::string>& errors) {
  // The early return keeps a heading without lines out of the report.
  if (errors.empty()) return;
  report += heading;
  for (const std::string& error : errors) report += scanner::DisplayText("  - " + error) + "\n";
}

}  // namespace

SimpleTab* NewSimpleTab(QTabWidget* /*tabWidget*/) {
  auto* tab = new SimpleTab();
  auto* layout = new QVBoxLayout();
  tab->setLayout(layout);

  tab->textEdit = new MiddleElidedTextEdit();
  tab->textEdit->setReadOnly(true);
  // Nobody can undo in a read-only area; recording every insertion costs time and memory.
  tab->textEdit->setUndoRedoEnabled(false);
  // Latin text looks the same without shaping, and laying out a listing of
  // many thousand lines then takes about half the time.
  QFont font = tab->textEdit->font();
  font.setStyleStrategy(QFont::PreferNoShaping);
  tab->textEdit->setFont(font);
  tab->textEdit->setPlainText("Click 'Scan' to search for files to clean...");

  auto* buttonRow = new QHBoxLayout();
  buttonRow->addStretch(0);
  tab->scanButton = new QPushButton("Scan");
  tab->scanButton->setMinimumSize(100, 30);
  buttonRow->addWidget(tab->scanButton);
  tab->removeButton = new QPushButton("Remove");
  tab->removeButton->setMinimumSize(100, 30);
  // Remove waits for a scan that finds something, Stop for work that can be stopped.
  tab->removeButton->setEnabled(false);
  buttonRow->addWidget(tab->removeButton);
  tab->stopButton = new QPushButton("Stop");
  tab->stopButton->setMinimumSize(100, 30);
  tab->stopButton->setEnabled(false);
  buttonRow->addWidget(tab->stopButton);

  layout->addWidget(tab->textEdit);
  layout->addLayout(buttonRow);

  QObject::connect(tab->scanButton, &QPushButton::clicked, tab, [tab] { tab->onScanClicked(); });
  QObject::connect(tab->removeButton, &QPushButton::clicked, tab, [tab] { tab->onRemoveClicked(); });
  QObject::connect(tab->stopButton, &QPushButton::clicked, tab, [tab] { tab->onStopClicked(); });
  return tab;
}

void SimpleTab::appendText(const std::string& text) {
  textEdit->insertPlainText(QString::fromStdString(text));
  QTextCursor cursor = textEdit->textCursor();
  cursor.movePosition(QTextCursor::End, QTextCursor::MoveAnchor);
  textEdit->setTextCursor(cursor);
}

// Besides painting, this is where clicks and a closing window get noticed during the work, since
// the handler does not return to the event loop before it ends.
void SimpleTab::processPendingEvents() {
  if (!pendingText.empty()) {
    const int firstLine = textEdit->textCursor().blockNumber();
    appendText(pendingText);
    elideLocationLines(firstLine);
    pendingText.clear();
  }
  QCoreApplication::processEvents();
  // Stamped after the events, so that the time they took does not count towards the interval; slow
  // painting would otherwise trigger the next pass at once.
  lastEventProcessing = std::chrono::steady_clock::now();
}

void SimpleTab::elideLocationLines(int firstLine) {
  for (QTextBlock line = textEdit->document()->findBlockByNumber(firstLine); line.isValid(); line = line.next()) {
    // Only lines with this prefix are shortened; other messages keep their full text.
    if (line.text().startsWith(QStringLiteral("Scanning: "))) textEdit->elideLine(line);
  }
}

void SimpleTab::reportProgress(const std::string& message) {
  pendingText += scanner::DisplayText(message);
  pendingText += '\n';
  // With messages 5, 10 and 17 ms after the last pass, the first two only gather and the third
  // puts all three into the text area. What is left at the end needs an explicit
  // processPendingEvents.
  if (std::chrono::steady_clock::now() - lastEventProcessing >= kEventInterval) {
    processPendingEvents();
  }
}

std::optional<config::Config> SimpleTab::loadConfigOrReport() {
  auto loaded = config::LoadConfig();
  if (!loaded) {
    appendText("Error loading configuration: " + loaded.error().Message() + "\n");
    // endWork does not enable Scan, so this path does it itself to allow another try.
    scanButton->setEnabled(true);
    return std::nullopt;
  }
  return std::move(loaded).value();
}

scanner::Scanner SimpleTab::newProgressScanner(const config::Config& scanConfig) {
  // Both callbacks hold this tab, so the scanner must not outlive it; the callers use it for a
  // single call and drop it.
  scanner::Scanner progressScanner =
      scanner::NewScanner(scanConfig, [this](const std::string& message) { reportProgress(message); });
  // A plain bool is enough, because the flag is set and read on the same thread.
  progressScanner.SetStopCheck([this] { return stopRequested; });
  return progressScanner;
}

void SimpleTab::beginWork() {
  scanButton->setEnabled(false);
  removeButton->setEnabled(false);
  // Both flags are cleared and the filter is installed before the events are processed below; a
  // stop or close handled there would otherwise be lost.
  stopRequested = false;
  windowClosed = false;
  stopButton->setEnabled(true);
  // The work runs inside the click's handler, so closing the window cannot
  // end the program before the work ends: it stops the work instead.
  watchedWindow = window();
  watchedWindow->installEventFilter(this);
  processPendingEvents();
}

// Leaves Scan and Remove disabled: each caller decides what may be clicked next.
void SimpleTab::endWork() {
  stopButton->setEnabled(false);
  // The QPointer turns null if the window was destroyed in the meantime, and then there is no
  // filter to remove.
  if (watchedWindow) watchedWindow->removeEventFilter(this);
  watchedWindow = nullptr;
}

bool SimpleTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow && event->type() == QEvent::Close) {
    stopRequested = true;
    windowClosed = true;
  }
  // The close is noted but not blocked: the window goes, and the work ends at its next stop check.
  return QWidget::eventFilter(watched, event);
}

void SimpleTab::onScanClicked() {
  textEdit->clear();
  appendText("Starting scan...\n");
  beginWork();

  const std::optional<config::Config> loaded = loadConfigOrReport();
  if (!loaded) return endWork();
  scanResult = newProgressScanner(*loaded).Scan();
  // Flushes the messages still waiting while the window is watched, and keeps them above the
  // results.
  processPendingEvents();
  endWork();

  const scanner::ScanResult& result = *scanResult;
  std::string report = "\n=== Scan Results ===\n";
  if (!result.Files.empty()) {
    report += "\nFiles found:\n";
    // Counted up before use, so the listing starts at 1.
    std::int64_t number = 0;
    for (const scanner::FileInfo& file : result.Files) {
      report += scanner::DisplayText(std::to_string(++number) + ". " + file.Path + " (" +
                                     scanner::formatSize(file.Size) + ")") +
                "\n";
    }
  } else {
    report += "No files found.\n";
  }
  appendErrors(report, "\nErrors during scan:\n", result.Errors);
  report += "\nTotal: " + std::to_string(result.TotalCount) + " files, " + scanner::formatSize(result.TotalSize);
  report += "\n";
  // Goes straight into the text area in one insertion, past the gathering and shortening of
  // progress lines.
  appendText(report);

  scanButton->setEnabled(true);
  removeButton->setEnabled(result.TotalCount > 0);
}

void SimpleTab::onRemoveClicked() {
  if (!scanResult || scanResult->Files.empty()) return;

  const QString question = QString("Are you sure you want to remove %1 files (%2)?")
                               .arg(QString::number(scanResult->TotalCount),
                                    QString::fromStdString(scanner::formatSize(scanResult->TotalSize)));
  QMessageBox confirmation(QMessageBox::Question, "Confirm Removal", question, QMessageBox::Yes | QMessageBox::No,
                           this);
  // Anything but Yes, including closing the box, leaves the files and the scan result as they are.
  if (confirmation.exec() != QMessageBox::Yes) return;

  appendText("\n=== Removing Files ===\n");
  beginWork();

  // The configuration is read again, so the removal works with its present content and not with
  // that of the scan.
  const std::optional<config::Config> loaded = loadConfigOrReport();
  if (!loaded) return endWork();
  const scanner::RemoveResult result = newProgressScanner(*loaded).RemoveFiles(*scanResult);
  processPendingEvents();
  // Read after the last pass over the events, so a close handled in that pass still counts.
  const bool closing = windowClosed;
  endWork();

  std::string report;
  appendErrors(report, "\nErrors during removal:\n", result.Errors);
  const std::string freed = scanner::formatSize(result.FreedSize);
  report += "\nRemoved: " + std::to_string(result.RemovedCount) + " files\n";
  report += "Freed: " + freed + "\n";
  appendText(report);

  // The program is ending: no box to hold it up.
  if (!closing) {
    QMessageBox summary(
        QMessageBox::Information, result.Stopped ? "Removal Stopped" : "Removal Complete",
        QString("Removed %1 files\nFreed %2").arg(QString::number(result.RemovedCount), QString::fromStdString(freed)),
        QMessageBox::Ok, this);
    summary.exec();
  }
  // The files have been dealt with, so the list is dropped; another removal needs a new scan. Scan
  // stays disabled until here, also while the summary box is open.
  scanResult.reset();
  scanButton->setEnabled(true);
  removeButton->setEnabled(false);
}

}  // namespace gui
