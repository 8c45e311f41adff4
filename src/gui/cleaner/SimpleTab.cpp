#include "gui/cleaner/SimpleTab.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QMessageBox>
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
  if (errors.empty()) return;
  report += heading;
  for (const std::string& error : errors) report += scanner::DisplayText("  - " + error) + "\n";
}

}  // namespace

SimpleTab* NewSimpleTab(QTabWidget* /*tabWidget*/) {
  auto* tab = new SimpleTab();
  auto* layout = new QVBoxLayout();
  tab->setLayout(layout);

  tab->textEdit = new QPlainTextEdit();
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
  tab->removeButton->setEnabled(false);
  buttonRow->addWidget(tab->removeButton);

  layout->addWidget(tab->textEdit);
  layout->addLayout(buttonRow);

  QObject::connect(tab->scanButton, &QPushButton::clicked, tab, [tab] { tab->onScanClicked(); });
  QObject::connect(tab->removeButton, &QPushButton::clicked, tab, [tab] { tab->onRemoveClicked(); });
  return tab;
}

void SimpleTab::appendText(const std::string& text) {
  textEdit->insertPlainText(QString::fromStdString(text));
  QTextCursor cursor = textEdit->textCursor();
  cursor.movePosition(QTextCursor::End, QTextCursor::MoveAnchor);
  textEdit->setTextCursor(cursor);
}

void SimpleTab::processPendingEvents() {
  if (!pendingText.empty()) {
    appendText(pendingText);
    pendingText.clear();
  }
  QCoreApplication::processEvents();
  lastEventProcessing = std::chrono::steady_clock::now();
}

void SimpleTab::reportProgress(const std::string& message) {
  pendingText += scanner::DisplayText(message);
  pendingText += '\n';
  if (std::chrono::steady_clock::now() - lastEventProcessing >= kEventInterval) {
    processPendingEvents();
  }
}

std::optional<config::Config> SimpleTab::loadConfigOrReport() {
  auto loaded = config::LoadConfig();
  if (!loaded) {
    appendText("Error loading configuration: " + loaded.error().Message() + "\n");
    scanButton->setEnabled(true);
    return std::nullopt;
  }
  return std::move(loaded).value();
}

scanner::Scanner SimpleTab::newProgressScanner(const config::Config& scanConfig) {
  return scanner::NewScanner(scanConfig, [this](const std::string& message) { reportProgress(message); });
}

void SimpleTab::onScanClicked() {
  textEdit->clear();
  appendText("Starting scan...\n");
  scanButton->setEnabled(false);
  removeButton->setEnabled(false);
  processPendingEvents();

  const std::optional<config::Config> loaded = loadConfigOrReport();
  if (!loaded) return;
  scanResult = newProgressScanner(*loaded).Scan();
  processPendingEvents();

  const scanner::ScanResult& result = *scanResult;
  std::string report = "\n=== Scan Results ===\n";
  if (!result.Files.empty()) {
    report += "\nFiles found:\n";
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
  appendText(report);

  scanButton->setEnabled(true);
  removeButton->setEnabled(result.TotalCount > 0);
}

void SimpleTab::onRemoveClicked() {
  if (!scanResult || scanResult->Files.empty()) return;

  const QString question = QString("Are you sure you want to remove %1 files (%2)?")
                               .arg(QString::number(scanResult->TotalCount),
                                    QString::fromStdString(scanner::formatSize(scanResult->TotalSize)));
  QMessageBox confirmation(QMessageBox::Question, "Confirm Removal", question,
                           QMessageBox::Yes | QMessageBox::No, this);
  if (confirmation.exec() != QMessageBox::Yes) return;

  appendText("\n=== Removing Files ===\n");
  scanButton->setEnabled(false);
  removeButton->setEnabled(false);
  processPendingEvents();

  const std::optional<config::Config> loaded = loadConfigOrReport();
  if (!loaded) return;
  const scanner::RemoveResult result = newProgressScanner(*loaded).RemoveFiles(*scanResult);
  processPendingEvents();

  std::string report;
  appendErrors(report, "\nErrors during removal:\n", result.Errors);
  const std::string freed = scanner::formatSize(result.FreedSize);
  report += "\nRemoved: " + std::to_string(result.RemovedCount) + " files\n";
  report += "Freed: " + freed + "\n";
  appendText(report);

  QMessageBox summary(QMessageBox::Information, "Removal Complete",
                      QString("Removed %1 files\nFreed %2")
                          .arg(QString::number(result.RemovedCount), QString::fromStdString(freed)),
                      QMessageBox::Ok, this);
  summary.exec();

  scanResult.reset();
  scanButton->setEnabled(true);
  removeButton->setEnabled(false);
}

}  // namespace gui
