/*
 * Drives a SimpleTab through scans and removals of real files in a scratch folder, and compares
 * text area, buttons, scanResult, message boxes and disk with what is expected. init() makes the
 * folder the current directory before it creates the tab, so the cleaner.ini a test writes there
 * is the one the tab loads. A test writes its files and configuration first and clicks afterwards.
 * A click returns only when the scan or removal is over, so whatever has to watch or act in
 * between, a timer or a ModalAnswerer, is set up before it.
 */
#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <functional>
#include <algorithm>
#include <clocale>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "MiddleElisionChecks.h"
#include "ModalAnswerer.h"
#include "TempDir.h"
#include "TestClasses.h"
#include "gui/cleaner/SimpleTab.h"
#include "platform/Path.h"

namespace {

// The tab as the user sees it at one moment.
struct Snapshot {
  QString text;
  bool scanEnabled = false;
  bool removeEnabled = false;
  std::optional<std::int64_t> resultCount;  // TotalCount of scanResult, when it holds one
};

// Copies the values out, so earlier snapshots stay as they were while the tab goes on. The count
// stays empty without a result, which keeps "no result" apart from "zero files".
Snapshot snapshot(const gui::SimpleTab& tab) {
  Snapshot now{tab.textEdit->toPlainText(), tab.scanButton->isEnabled(), tab.removeButton->isEnabled(), {}};
  if (tab.scanResult) now.resultCount = tab.scanResult->TotalCount;
  return now;
}

// A text that ends in a line feed gives an empty last element: "a\n" becomes "a" and "". That is
// why the expected listings end with "".
QStringList lines(const QString& text) { return text.split('\n'); }

// Reads the bytes as UTF-8.
QString q(const std::string& text) { return QString::fromStdString(text); }

using guitest::verifyShortenedInTheMiddle;

}  // namespace

class SimpleTabTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<testsupport::TempDir> dir;
  std::filesystem::path previousDirectory;
  // Not the owner: `window` holds the same object and deletes it in cleanup(), after which this
  // pointer must not be used until the next init().
  gui::SimpleTab* tab = nullptr;
  std::unique_ptr<QWidget> window;

  std::string junk() const { return *dir / "junk"; }
  std::string junkFile(const std::string& name) const { return platform::JoinPath(junk(), name); }

  // Two matching files of 1536 and 10 bytes beside one that does not match,
  // a subdirectory whose contents stay out of reach, and a missing location.
  void writeJunk() {
    // The sizes decide the expected texts: 1536 / 1024 is "1.50 KB", and 1546 / 1024 = 1.5098 is
    // "1.51 KB", so the ten bytes of the second file show in the total.
    dir->WriteFile("junk/a.tmp", std::string(1536, 'a'));
    dir->WriteFile("junk/b.tmp", std::string(10, 'b'));
    dir->WriteFile("junk/keep.txt", "keep");
    dir->WriteFile("junk/sub/c.tmp", "deep");
    // Each entry has a location on the left and its pattern on the right, and the scan reports the
    // locations in this order.
    writeConfig("[scan]\n" + junk() + " = *.tmp\n" + (*dir / "missing") + " = *.log\n");
  }

  void writeConfig(const std::string& contents) const { dir->WriteFile("cleaner.ini", contents); }

  // Puts a directory where the file was. The name still exists but can't be read as a file, so
  // loading fails. The file has to go first, as both can't share the name.
  void breakConfig() const {
    std::filesystem::remove(*dir / "cleaner.ini");
    dir->MakeDirectory("cleaner.ini");
  }

  // Sends real mouse events, so a disabled button ignores it as it would a user's click.
  void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // Records the tab every time pending events are processed while `action`
  // (a click that starts a scan or a removal) runs, until it returns.
  std::vector<Snapshot> whileBusy(const std::function<void()>& action) {
    // A timer with interval 0 fires whenever the event loop runs. `action` blocks this same
    // thread, so a tick can only come while the action itself lets events run. The timer ends with
    // this function.
    std::vector<Snapshot> seen;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { seen.push_back(snapshot(*tab)); });
    probe.start(0);
    action();
    return seen;
  }

  // The complete text after scanning what writeJunk() wrote. Tests also use its size and the
  // position of its headings, so a line added here moves what they expect.
  QStringList scanListing() const {
    return {"Starting scan...",
            q("Scanning: " + junk() + " (*.tmp)"),
            q("Found: " + junkFile("a.tmp") + " (1.50 KB)"),
            q("Found: " + junkFile("b.tmp") + " (10 B)"),
            q("Scanning: " + (*dir / "missing") + " (*.log)"),
            q("Path does not exist: " + (*dir / "missing")),
            "",
            "Scan complete: Found 2 files, total size: 1.51 KB",
            "",
            "=== Scan Results ===",
            "",
            "Files found:",
            q("1. " + junkFile("a.tmp") + " (1.50 KB)"),
            q("2. " + junkFile("b.tmp") + " (10 B)"),
            "",
            "Total: 2 files, 1.51 KB",
            ""};
  }

  // A location far wider than any window, with a start and an end of its own.
  std::string longLocation() const {
    // The folders are never created; only the length of the text matters. The path runs from
    // "Start" through "folder 0" to "folder 39" and on to "End".
    std::string path = *dir / "Start";
    for (int i = 0; i < 40; ++i) path = platform::JoinPath(path, "folder " + std::to_string(i));
    return platform::JoinPath(path, "End");
  }

  // The whole listing of a scan of the long location and of one with a file.
  QStringList longLocationListing() const {
    // Tests pick lines by index: 1 is the long "Scanning:" line, 2 the equally long "Path does not
    // exist:" line, 3 a "Scanning:" line that fits.
    return {"Starting scan...",
            q("Scanning: " + longLocation() + " (*.tmp)"),
            q("Path does not exist: " + longLocation()),
            q("Scanning: " + junk() + " (*.tmp)"),
            q("Found: " + junkFile("a.tmp") + " (1.50 KB)"),
            "",
            "Scan complete: Found 1 files, total size: 1.50 KB",
            "",
            "=== Scan Results ===",
            "",
            "Files found:",
            q("1. " + junkFile("a.tmp") + " (1.50 KB)"),
            "",
            "Total: 1 files, 1.50 KB",
            ""};
  }

  void scanTheLongLocation() {
    dir->WriteFile("junk/a.tmp", std::string(1536, 'a'));
    writeConfig("[scan]\n" + longLocation() + " = *.tmp\n" + junk() + " = *.tmp\n");
    click(tab->scanButton);
  }

  // The line of the text area as shown, laid out and scrolled into view.
  QTextBlock shownLine(int number) const {
    // Blocks count from 0, so a number here equals the index in the expected listings. Moves the
    // text cursor and drops any selection.
    const QTextBlock line = tab->textEdit->document()->findBlockByNumber(number);
    tab->textEdit->setTextCursor(QTextCursor(line));
    tab->textEdit->ensureCursorVisible();
    // Called for its effect, not its result: it has the block laid out, so that callers can read
    // the lines of its layout.
    tab->textEdit->document()->documentLayout()->blockBoundingRect(line);
    return line;
  }

  // The tooltip of the line `number` when the pointer rests on it.
  QString lineTip(int number) const {
    // cursorRect() answers in viewport coordinates, which is why the viewport is the widget asked
    // for the tip. shownLine() has to run first, as the point must be in view.
    return guitest::restingTip(tab->textEdit->viewport(),
                               tab->textEdit->cursorRect(QTextCursor(shownLine(number))).center());
  }

  QString copied(int from, int to) const {
    // `from` and `to` are positions in the displayed document, `to` exclusive. The selection is
    // then copied through the widget itself and stays set afterwards.
    QTextCursor selection(tab->textEdit->document());
    selection.setPosition(from);
    selection.setPosition(to, QTextCursor::KeepAnchor);
    tab->textEdit->setTextCursor(selection);
    tab->textEdit->copy();
    return QGuiApplication::clipboard()->text();
  }

 private slots:
  void init() {
    dir = std::make_unique<testsupport::TempDir>();
    previousDirectory = std::filesystem::current_path();
    std::filesystem::current_path(dir->path());
    tab = gui::NewSimpleTab(nullptr);
    // Takes ownership at once, as the tab is created without a parent.
    window.reset(tab);
    // About as large as in the main window at its smallest, where the
    // progress lines of the scratch folder fit.
    tab->resize(780, 540);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab));
  }

  void cleanup() {
    // The reverse of init(): the tab goes first, then the process leaves the scratch folder, and
    // only then is the folder deleted. Windows refuses to delete a directory that is some
    // process's current one.
    window.reset();
    std::filesystem::current_path(previousDirectory);
    dir.reset();
  }

  void startsWithHintAndOnlyScanEnabled() {
    QCOMPARE(tab->textEdit->toPlainText(), QString("Click 'Scan' to search for files to clean..."));
    QVERIFY(tab->textEdit->isReadOnly());
    QVERIFY(tab->scanButton->isEnabled());
    QVERIFY(!tab->removeButton->isEnabled());
    QVERIFY(!tab->stopButton->isEnabled());
    QCOMPARE(tab->scanButton->text(), QString("Scan"));
    QCOMPARE(tab->removeButton->text(), QString("Remove"));
    QCOMPARE(tab->stopButton->text(), QString("Stop"));
    QCOMPARE(tab->scanButton->minimumSize(), QSize(100, 30));
    QCOMPARE(tab->removeButton->minimumSize(), QSize(100, 30));
    QCOMPARE(tab->stopButton->minimumSize(), QSize(100, 30));
    // Buttons at the right end of the row: "Scan", "Remove", "Stop".
    QVERIFY(tab->scanButton->geometry().right() < tab->removeButton->geometry().left());
    QVERIFY(tab->removeButton->geometry().right() < tab->stopButton->geometry().left());
    // At the width of 780 the right edge must lie beyond pixel 740.
    QVERIFY(tab->stopButton->geometry().right() > tab->width() - 40);
    QVERIFY(tab->textEdit->geometry().bottom() < tab->scanButton->geometry().top());

    // Neither the disabled button nor the handler itself asks anything without a scan.
    guitest::ModalAnswerer answerer({});
    // A click on a disabled button never reaches the handler, so the handler is also called
    // directly to see its own check for a missing result.
    click(tab->removeButton);
    tab->onRemoveClicked();
    // Gives a box that opens with a delay the time to be counted.
    QTest::qWait(30);
    QCOMPARE(answerer.opened(), 0);
    QCOMPARE(tab->textEdit->toPlainText(), QString("Click 'Scan' to search for files to clean..."));
  }

  void scanListsProgressFilesAndTotals() {
    writeJunk();
    const std::vector<Snapshot> busy = whileBusy([&] { click(tab->scanButton); });

    const QStringList listing = scanListing();
    QCOMPARE(lines(tab->textEdit->toPlainText()), listing);
    // Painted first with the cleared text, last with every progress message
    // but before the results.
    QVERIFY(busy.size() >= 2);
    QCOMPARE(busy.front().text, QString("Starting scan...\n"));
    // The results heading has index 9 and a blank line before it, so mid(0, 8) ends with "Scan
    // complete". The added "" stands for the line feed at the end of the text.
    QCOMPARE(lines(busy.back().text), listing.mid(0, listing.indexOf("=== Scan Results ===") - 1) << "");
    for (const Snapshot& during : busy) {
      QVERIFY(!during.scanEnabled && !during.removeEnabled);
      // Text is only appended after the first clearing, so each earlier state must be a beginning
      // of the final one.
      QVERIFY(tab->textEdit->toPlainText().startsWith(during.text));
    }

    QVERIFY(tab->scanButton->isEnabled());
    QVERIFY(tab->removeButton->isEnabled());
    QVERIFY(tab->scanResult.has_value());
    QCOMPARE(tab->scanResult->Files.size(), std::size_t{2});
    QCOMPARE(tab->scanResult->TotalSize, std::int64_t{1546});
    // The view follows the end of the text.
    QCOMPARE(tab->textEdit->textCursor().position(), tab->textEdit->document()->characterCount() - 1);
    QVERIFY(!tab->textEdit->textCursor().hasSelection());
  }

  // A line feed in a name (not possible on Windows) prints no line of its own.
  void namesShowControlBytesAsHexEscapes() {
    try {
      // File systems that refuse the name make this throw, and the test is skipped there.
      dir->WriteFile("junk/x\n2. fake.tmp (1 B)", "22");
    } catch (const std::exception& error) {
      QSKIP(error.what());
    }
    writeConfig("[scan]\n" + junk() + " = *\n");
    click(tab->scanButton);

    // Expects the four characters \x0a where the real name has a single line feed. The content
    // "22" gives the 2 B.
    const std::string shown = junkFile("x\\x0a2. fake.tmp (1 B)");
    QCOMPARE(lines(tab->textEdit->toPlainText()),
             QStringList({"Starting scan...", q("Scanning: " + junk() + " (*)"), q("Found: " + shown + " (2 B)"), "",
                          "Scan complete: Found 1 files, total size: 2 B", "", "=== Scan Results ===", "",
                          "Files found:", q("1. " + shown + " (2 B)"), "", "Total: 1 files, 2 B", ""}));
  }

  void scanListsErrorsOfUnlistableLocations() {
    dir->WriteFile("plain.tmp", "1234");
    // The location is a plain file, which can't be listed like a directory, so the scan must
    // report an error.
    writeConfig("[scan]\n" + (*dir / "plain.tmp") + " = *\n");
    click(tab->scanButton);

    const QStringList shown = lines(tab->textEdit->toPlainText());
    const qsizetype heading = shown.indexOf("Errors during scan:");
    QVERIFY2(heading > 0, qPrintable(shown.join('\n')));
    QCOMPARE(shown[heading - 1], QString(""));
    QVERIFY(shown[heading - 2] == "No files found.");
    // Compared only up to the colon, since the rest is the system's own wording.
    QVERIFY(shown[heading + 1].startsWith(q("  - Error scanning " + (*dir / "plain.tmp") + ": ")));
    QCOMPARE(shown.mid(heading + 2), QStringList({"", "Total: 0 files, 0 B", ""}));
    QVERIFY(!tab->removeButton->isEnabled());
  }

  void scanWithoutMatchesSaysSoAndKeepsRemoveDisabled() {
    dir->MakeDirectory("empty");
    writeConfig("[scan]\n" + (*dir / "empty") + " = *.tmp\n");
    click(tab->scanButton);

    const QStringList shown = lines(tab->textEdit->toPlainText());
    QCOMPARE(shown.mid(shown.indexOf("=== Scan Results ===")),
             QStringList({"=== Scan Results ===", "No files found.", "", "Total: 0 files, 0 B", ""}));
    QVERIFY(tab->scanButton->isEnabled());
    QVERIFY(!tab->removeButton->isEnabled());
    QVERIFY(tab->scanResult.has_value());
    QCOMPARE(tab->scanResult->TotalCount, std::int64_t{0});
  }

  void secondScanClearsTextButReplacesResultOnlyAtTheEnd() {
    writeJunk();
    click(tab->scanButton);
    // Makes the two scans differ, 2 files and then 1, so a snapshot can tell which result the tab
    // holds. During the second scan it must still be the old 2.
    std::filesystem::remove(junkFile("b.tmp"));

    const std::vector<Snapshot> busy = whileBusy([&] { click(tab->scanButton); });
    QVERIFY(!busy.empty());
    QCOMPARE(busy.front().text, QString("Starting scan...\n"));
    QCOMPARE(busy.front().resultCount, std::optional<std::int64_t>(2));
    for (const Snapshot& during : busy) QVERIFY(!during.scanEnabled && !during.removeEnabled);

    QCOMPARE(tab->scanResult->TotalCount, std::int64_t{1});
    QCOMPARE(lines(tab->textEdit->toPlainText()).count("Starting scan..."), 1);
    QVERIFY(tab->removeButton->isEnabled());
  }

  void answeringNoChangesNothing() {
    writeJunk();
    click(tab->scanButton);
    const Snapshot before = snapshot(*tab);

    guitest::SeenMessageBox question;
    // The handler notes the box in `question` and then presses No; the box is gone when the checks
    // below run.
    guitest::ModalAnswerer answerer({guitest::answerMessageBox(question, QMessageBox::No)});
    click(tab->removeButton);

    QCOMPARE(question, (guitest::ExpectedMessageBox{QMessageBox::Question, "Confirm Removal",
                                                    "Are you sure you want to remove 2 files (1.51 KB)?",
                                                    QMessageBox::Yes | QMessageBox::No, tab}));
    QCOMPARE(answerer.opened(), 1);

    const Snapshot after = snapshot(*tab);
    QCOMPARE(after.text, before.text);
    QVERIFY(after.scanEnabled && after.removeEnabled);
    QCOMPARE(after.resultCount, std::optional<std::int64_t>(2));
    QVERIFY(std::filesystem::exists(junkFile("a.tmp")));
    QVERIFY(std::filesystem::exists(junkFile("b.tmp")));
  }

  void answeringYesRemovesReportsAndForgetsTheResult() {
    writeJunk();
    click(tab->scanButton);

    guitest::SeenMessageBox question;
    guitest::SeenMessageBox summary;
    std::vector<Snapshot> busy;
    QTimer probe;
    // Only the removal's own moments: the confirmation box may still let
    // events run after it was answered.
    QObject::connect(&probe, &QTimer::timeout, [&] {
      if (!tab->scanButton->isEnabled()) busy.push_back(snapshot(*tab));
    });
    // The probe runs from the answer to the confirmation until the summary is dealt with. The last
    // snapshot can therefore show the text as it stands behind the summary.
    guitest::ModalAnswerer answerer({guitest::answerMessageBox(question, QMessageBox::Yes, [&] { probe.start(0); }),
                                     guitest::answerMessageBox(summary, QMessageBox::Ok, [&] { probe.stop(); })});
    click(tab->removeButton);

    QVERIFY(question.seen);
    QVERIFY(busy.size() >= 2);
    QVERIFY(busy.front().text.endsWith("\n=== Removing Files ===\n"));
    // Painted after the last message, and behind the summary with the report.
    QVERIFY(std::any_of(busy.begin(), busy.end(), [](const Snapshot& during) {
      return during.text.endsWith("\nRemoval complete: Removed 2 files, freed 1.51 KB\n");
    }));
    QVERIFY(busy.back().text.endsWith("\nRemoved: 2 files\nFreed: 1.51 KB\n"));
    for (const Snapshot& during : busy) {
      QVERIFY(!during.removeEnabled);
      // The result stays in place during the removal and is dropped only at its end, as checked
      // further down.
      QCOMPARE(during.resultCount, std::optional<std::int64_t>(2));
    }

    QStringList expected = scanListing();
    // The final "" only marked the end of the scan's text. More text follows now, and the blank
    // line before the heading takes its place.
    expected.removeLast();
    expected << ""
             << "=== Removing Files ==="
             << ""
             << "Removing files..." << q("Removing: " + junkFile("a.tmp")) << q("Removing: " + junkFile("b.tmp")) << ""
             << "Removal complete: Removed 2 files, freed 1.51 KB"
             << ""
             << "Removed: 2 files"
             << "Freed: 1.51 KB"
             << "";
    QCOMPARE(lines(tab->textEdit->toPlainText()), expected);

    QCOMPARE(summary, (guitest::ExpectedMessageBox{QMessageBox::Information, "Removal Complete",
                                                   "Removed 2 files\nFreed 1.51 KB", QMessageBox::Ok, tab}));
    QCOMPARE(answerer.opened(), 2);

    QVERIFY(!std::filesystem::exists(junkFile("a.tmp")));
    QVERIFY(!std::filesystem::exists(junkFile("b.tmp")));
    QVERIFY(std::filesystem::exists(junkFile("keep.txt")));
    QVERIFY(std::filesystem::exists(*dir / "junk/sub/c.tmp"));
    QVERIFY(!tab->scanResult.has_value());
    QVERIFY(tab->scanButton->isEnabled());
    QVERIFY(!tab->removeButton->isEnabled());
  }

  // Acts as soon as Stop can be used, the first time the work lets events
  // run: before the first location or file.
  void whenStopIsEnabled(QTimer& probe, const std::function<void()>& act) {
    // The handler keeps a reference to `probe`, which must outlive the wait, but its own copy of
    // `act`. The timer stops before `act` runs, so events processed inside the action can't
    // trigger it again.
    QObject::connect(&probe, &QTimer::timeout, [this, &probe, act] {
      if (!tab->stopButton->isEnabled()) return;
      probe.stop();
      act();
    });
    probe.start(0);
  }

  void stopEndsTheScanBeforeItsNextLocation() {
    writeJunk();
    QTimer probe;
    whenStopIsEnabled(probe, [this] { click(tab->stopButton); });
    click(tab->scanButton);
    // The request arrives before the first location, so no "Scanning:" line appears, yet the
    // results section is still written.
    QCOMPARE(lines(tab->textEdit->toPlainText()),
             QStringList({"Starting scan...", "", "Scan stopped: Found 0 files, total size: 0 B", "",
                          "=== Scan Results ===", "No files found.", "", "Total: 0 files, 0 B", ""}));
    QVERIFY(!tab->stopButton->isEnabled());
    QVERIFY(tab->scanButton->isEnabled());

    // The next scan is not stopped by the last request.
    click(tab->scanButton);
    QCOMPARE(lines(tab->textEdit->toPlainText()), scanListing());
  }

  void stopEndsTheRemovalBeforeItsNextFile() {
    writeJunk();
    click(tab->scanButton);
    QTimer probe;
    // Started before the confirmation opens. Stop is still disabled while that box waits, so the
    // ticks do nothing until the removal has begun.
    whenStopIsEnabled(probe, [this] { click(tab->stopButton); });
    guitest::SeenMessageBox summary;
    guitest::ModalAnswerer answerer(
        {[](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); },
         guitest::answerMessageBox(summary, QMessageBox::Ok)});
    click(tab->removeButton);
    QCOMPARE(answerer.opened(), 2);
    QCOMPARE(summary.title, QString("Removal Stopped"));
    QCOMPARE(summary.text, QString("Removed 0 files\nFreed 0 B"));
    QVERIFY(tab->textEdit->toPlainText().endsWith(
        "Removing files...\n\nRemoval stopped: Removed 0 files, freed 0 B\n\nRemoved: 0 files\nFreed: 0 B\n"));
    QVERIFY(std::filesystem::exists(junkFile("a.tmp")));
    QVERIFY(std::filesystem::exists(junkFile("b.tmp")));
    QVERIFY(!tab->stopButton->isEnabled());
    // A stopped removal forgets the result too, although both files are still there; another
    // removal needs a new scan.
    QVERIFY(!tab->scanResult.has_value());
  }

  // The window closed in the middle of a removal ends it the same way, and no
  // box holds up the program's end.
  void closingTheWindowStopsTheRemoval() {
    writeJunk();
    click(tab->scanButton);
    QTimer probe;
    whenStopIsEnabled(probe, [this] { tab->window()->close(); });
    // Only the confirmation has a handler, and the count of 1 below shows that no summary
    // followed.
    guitest::ModalAnswerer answerer(
        {[](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); }});
    click(tab->removeButton);
    QCOMPARE(answerer.opened(), 1);
    QVERIFY(!tab->isVisible());
    QVERIFY(tab->textEdit->toPlainText().endsWith(
        "Removal stopped: Removed 0 files, freed 0 B\n\nRemoved: 0 files\nFreed: 0 B\n"));
    QVERIFY(std::filesystem::exists(junkFile("a.tmp")));
    QVERIFY(std::filesystem::exists(junkFile("b.tmp")));
  }

  void failedRemovalsAreListedAndNotCounted() {
    writeJunk();
    click(tab->scanButton);
    std::filesystem::remove(junkFile("a.tmp"));  // gone before the user confirms

    guitest::SeenMessageBox question;
    guitest::SeenMessageBox summary;
    guitest::ModalAnswerer answerer(
        {guitest::answerMessageBox(question, QMessageBox::Yes), guitest::answerMessageBox(summary, QMessageBox::Ok)});
    click(tab->removeButton);

    const QStringList shown = lines(tab->textEdit->toPlainText());
    const qsizetype heading = shown.indexOf("Errors during removal:");
    QVERIFY2(heading > 0, qPrintable(shown.join('\n')));
    QVERIFY(shown[heading + 1].startsWith(q("  - Failed to remove " + junkFile("a.tmp") + ": ")));
    // Only b.tmp was removed, so one file and its 10 bytes count. The 1536 bytes of the file
    // already gone are not reported as freed.
    QCOMPARE(shown.mid(heading + 2), QStringList({"", "Removed: 1 files", "Freed: 10 B", ""}));
    QCOMPARE(summary.text, QString("Removed 1 files\nFreed 10 B"));
    QVERIFY(!tab->removeButton->isEnabled());
    QVERIFY(!tab->scanResult.has_value());
  }

  void configurationFailureAtScanKeepsThePreviousResult() {
    writeJunk();
    click(tab->scanButton);
    breakConfig();
    click(tab->scanButton);

    const QStringList shown = lines(tab->textEdit->toPlainText());
    // Start line, error line and the empty element after the last line feed: the text was cleared
    // although the scan failed.
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0], QString("Starting scan..."));
    QVERIFY2(shown[1].startsWith("Error loading configuration: ") && shown[1].contains("cleaner.ini"),
             qPrintable(shown[1]));
    QCOMPARE(shown[2], QString(""));
    QVERIFY(tab->scanButton->isEnabled());
    QVERIFY(!tab->removeButton->isEnabled());
    // The old result is kept, but Remove stays disabled, so the two must not be taken as
    // equivalent.
    QCOMPARE(tab->scanResult->TotalCount, std::int64_t{2});
  }

  void configurationFailureAtRemovalStopsAfterTheHeading() {
    writeJunk();
    click(tab->scanButton);
    breakConfig();

    guitest::SeenMessageBox question;
    guitest::ModalAnswerer answerer({guitest::answerMessageBox(question, QMessageBox::Yes)});
    click(tab->removeButton);

    const QStringList shown = lines(tab->textEdit->toPlainText());
    const qsizetype heading = shown.indexOf("=== Removing Files ===");
    // The removal's text continues the scan's: the listing fills indexes 0 to 16, so the heading
    // comes at 17, which is the listing's size.
    QCOMPARE(heading, scanListing().size());
    // Heading, error line and the empty element at the end; nothing else may follow.
    QCOMPARE(shown.size(), heading + 3);
    QVERIFY(shown[heading + 1].startsWith("Error loading configuration: "));
    QCOMPARE(answerer.opened(), 1);  // no summary
    QVERIFY(tab->scanButton->isEnabled());
    QVERIFY(!tab->removeButton->isEnabled());
    QCOMPARE(tab->scanResult->TotalCount, std::int64_t{2});
    QVERIFY(std::filesystem::exists(junkFile("a.tmp")));
  }

  // A "Scanning:" line too long for the text area is shortened in the middle
  // to one line of its width, shows the whole line as its tooltip, and is
  // fitted again from the whole line as the width changes; every other line
  // stays as it is.
  void aLongLocationLineIsShortenedToTheWidth() {
    tab->resize(600, 400);
    scanTheLongLocation();
    const QStringList listing = longLocationListing();
    const QString whole = listing[1];

    const QTextBlock line = shownLine(1);
    // Kept for the comparisons after each change of width.
    const QString narrow = line.text();
    verifyShortenedInTheMiddle(narrow, whole, "Scanning: ", "End (*.tmp)");
    QCOMPARE(line.layout()->lineCount(), 1);
    QVERIFY(line.layout()->lineAt(0).naturalTextWidth() <= tab->textEdit->viewport()->width());
    QCOMPARE(tab->textEdit->wholeLine(line), whole);
    QCOMPARE(lineTip(1), whole);
    QStringList shown = listing;
    shown[1] = narrow;
    QCOMPARE(lines(tab->textEdit->toPlainText()), shown);
    // The line that fits, and the long one that is no "Scanning:" line.
    QCOMPARE(lineTip(3), QString());
    QCOMPARE(lineTip(2), QString());
    // Too long as well, but wrapped over several lines instead of being shortened.
    QVERIFY(shownLine(2).layout()->lineCount() > 1);

    tab->resize(1000, 400);
    const QString wider = shownLine(1).text();
    // The wider form must keep at least the start and the end the narrow one showed, so the narrow
    // text is split at its ellipsis (U+2026) to give both parts.
    verifyShortenedInTheMiddle(wider, whole, narrow.left(narrow.indexOf(QChar(0x2026))),
                               narrow.mid(narrow.indexOf(QChar(0x2026)) + 1));
    QVERIFY2(wider.size() > narrow.size(), qPrintable(wider));

    // The text's own width plus 100 pixels for what surrounds it, so nothing has to be cut and the
    // tooltip goes away.
    tab->resize(tab->textEdit->fontMetrics().horizontalAdvance(whole) + 100, 400);
    QCOMPARE(shownLine(1).text(), whole);
    QCOMPARE(lineTip(1), QString());

    // Back at the first width the text must be the same as before, which holds only if it is
    // fitted from the whole line and not from what was last shown.
    tab->resize(600, 400);
    QCOMPARE(shownLine(1).text(), narrow);
    QCOMPARE(lineTip(1), whole);
  }

  // Copying gives a shortened line whole, or the part of the whole line that
  // the selected part of it stands for.
  void copyingGivesShortenedLinesWhole() {
    tab->resize(600, 400);
    scanTheLongLocation();
    const QStringList listing = longLocationListing();
    const QString whole = listing[1];
    const QTextBlock line = shownLine(1);
    const QString shown = line.text();
    // Turns the index within the line into a document position. Without an ellipsis indexOf()
    // gives -1, and the check below then fails.
    const int ellipsis = line.position() + static_cast<int>(shown.indexOf(QChar(0x2026)));
    const int lineEnd = line.position() + static_cast<int>(shown.size());
    QVERIFY(ellipsis > line.position());

    tab->textEdit->selectAll();
    tab->textEdit->copy();
    // The clipboard must hold the unshortened lines, unlike toPlainText(), which gives them as
    // displayed.
    QCOMPARE(lines(QGuiApplication::clipboard()->text()), listing);

    struct Selection {
      const char* name;
      int from;
      int to;
      QString expected;
    };
    // "Starting " has 9 characters, so position 9 begins at "scan...". The first case ends three
    // characters after the ellipsis, and the rest of the kept end is chopped off. The ellipsis is
    // one character for all that was cut: 60 shown of 400 leave 59 real ones, so it stands for 400
    // - 60 + 1 = 341. In the last case, 5 past the line's end is the line break and "Path".
    const Selection selections[] = {
        {"from the line above into the kept end", 9, ellipsis + 4,
         "scan...\n" + whole.chopped(lineEnd - (ellipsis + 4))},
        {"the ellipsis alone", ellipsis, ellipsis + 1,
         whole.mid(ellipsis - line.position(), whole.size() - shown.size() + 1)},
        {"from the kept end into the line below", ellipsis + 1, lineEnd + 5,
         whole.right(lineEnd - (ellipsis + 1)) + "\nPath"},
    };
    for (const Selection& selection : selections) {
      QCOMPARE(copied(selection.from, selection.to), selection.expected);
    }
  }

  // QApplication takes the desktop's locale for C's number formatting; sizes
  // still use a decimal point.
  void sizesIgnoreADecimalCommaLocale() {
    // With a null pointer setlocale() only asks. The answer is copied, because a later call may
    // overwrite the buffer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) QSKIP("locale de_DE.UTF-8 is not installed");
    writeJunk();
    click(tab->scanButton);
    // Restored before the check, since a failing QVERIFY leaves the function and the later tests
    // would run with the comma locale.
    std::setlocale(LC_ALL, previous.c_str());
    QVERIFY(lines(tab->textEdit->toPlainText()).contains("Total: 2 files, 1.51 KB"));
  }
};

TARNWICK_GUI_TEST_CLASS(SimpleTabTest)
#include "SimpleTabTest.moc"
