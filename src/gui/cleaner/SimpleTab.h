#pragma once

#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <chrono>
#include <optional>
#include <string>

#include "gui/widgets/MiddleElidedTextEdit.h"
#include "scanner/Scanner.h"

namespace gui {

// The "Simple" page: scans the configured locations and removes what the
// last scan found, writing progress and results into one text area. Both run
// on the GUI thread; the progress callback keeps the window painting.
//
// A text area spends far longer laying out and painting a line than the
// engine spends finding the file it names, so progress messages are gathered
// and go into the text area together, right before pending events are
// processed: at most about once per frame, and always before the work starts
// and after its last message; the listing that follows goes in as one piece.
// Whenever the window paints, the text is what appending each line at once
// would have shown. The text area is a plain-text one: it shows the same text
// as a rich-text area and takes in a long listing in less than half the time.
class SimpleTab : public QWidget {
 public:
  MiddleElidedTextEdit* textEdit = nullptr;
  QPushButton* scanButton = nullptr;
  QPushButton* removeButton = nullptr;
  // Enabled while a scan or a removal runs; ends it before its next location
  // or file. Closing the window does the same.
  QPushButton* stopButton = nullptr;
  // The last completed scan; emptied by every removal.
  std::optional<scanner::ScanResult> scanResult;

  void onScanClicked();
  void onRemoveClicked();
  void onStopClicked() { stopRequested = true; }
  // Inserts plain text at the cursor and scrolls to the end.
  void appendText(const std::string& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Scan and Remove disabled, Stop enabled and the window watched for its
  // closing, from here until endWork; the change is shown before the work.
  void beginWork();
  void endWork();
  void reportProgress(const std::string& message);
  void processPendingEvents();
  // Keeps the "Scanning:" lines from the line `firstLine` on within the width.
  void elideLocationLines(int firstLine);
  // The configuration, or nothing after reporting why it could not be
  // loaded and enabling "Scan" again.
  std::optional<config::Config> loadConfigOrReport();
  // A scanner over `scanConfig` whose messages go to the text area.
  scanner::Scanner newProgressScanner(const config::Config& scanConfig);

  std::string pendingText;  // progress not yet in the text area
  bool stopRequested = false;
  bool windowClosed = false;  // during the work: no summary box then, the program is ending
  QPointer<QWidget> watchedWindow;
  std::chrono::steady_clock::time_point lastEventProcessing;
};

// Builds the page. The tab widget is not used.
SimpleTab* NewSimpleTab(QTabWidget* tabWidget);

}  // namespace gui
