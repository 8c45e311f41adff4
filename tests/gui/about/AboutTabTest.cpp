/*
 * Checks the about page, its copied text and its license dialog against build values the test sets
 * itself, so the expected strings don't depend on how the program was built. The buildinfo values
 * and the clipboard are shared by the whole process: init() rewrites the values before each test,
 * and a test that needs others sets them before it creates its page. Each test builds a page with
 * NewAboutTab and finds the child widgets by type, position or label. Modal dialogs are read and
 * closed by handlers registered before the click that opens them.
 */
#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <memory>

#include "ModalAnswerer.h"
#include "TestClasses.h"
#include "buildinfo/BuildInfo.h"
#include "gui/about/AboutTab.h"
#include "gui/AppIcon.h"

namespace {

// The toolchain as the compiler of this test names itself.
QString compiler() {
#if defined(__clang__)
  // Clang defines __VERSION__ too, but with its own name inside; __clang_version__ holds no name
  // that would repeat the prefix.
  return QString("Clang ") + __clang_version__;
#else
  return QString("GCC ") + __VERSION__;
#endif
}

// Five parameters of one type: the compiler can't notice two swapped arguments. Callers pass
// string literals, which live as long as the program, so the values stay valid even where
// buildinfo keeps only a view.
void setBuildValues(std::string_view version, std::string_view build, std::string_view commit, std::string_view lines,
                    std::string_view date) {
  buildinfo::AppVersion = version;
  buildinfo::Build = build;
  buildinfo::GitCommit = commit;
  buildinfo::Lines = lines;
  buildinfo::BuildDate = date;
}

// The lines of the build information as the browser shows them.
QStringList shownLines(QWidget* page) {
  // The page must contain a QTextBrowser. Its plain text has one line for each paragraph or list
  // item, with the tags gone.
  QStringList lines = page->findChild<QTextBrowser*>()->toPlainText().split('\n');
  // Callers look for whole lines, so a blank left at either end would make a match fail.
  for (QString& line : lines) line = line.trimmed();
  return lines;
}

// Searches all descendants for the exact text, ellipsis character included, and gives null when no
// button has it.
QPushButton* buttonLabelled(QWidget* parent, const QString& text) {
  for (auto* button : parent->findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

}  // namespace

// Built without the resource collection, as a build that leaves the icon out.
class AboutTabTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { gui::loadIcon(); }

  // Runs before each test function, so the empty values that emptyValuesFallBack leaves behind
  // don't reach the next test.
  void init() { setBuildValues("1.0", "334", "53eb943", "2590", "2026-11-18T03:00:03+02:00"); }

  void releaseValuesAreShownAsStored() {
    // Compared character by character, with the line feeds at both ends. EXPECTED_PLATFORM must be
    // a string literal, because it is joined to its neighbours at compile time.
    const QString expected =
        "\n"
        "<style>ul{margin:0 0 0 1.1em; padding:0} li{margin:0.2em 0}</style>\n"
        "<p><b>Tarnwick</b> \u2014 desktop cleaner and disk analyzer for Windows.</p>\n"
        "<ul>\n"
        "  <li><b>Version:</b> 1.0</li>\n"
        "  <li><b>Build:</b> 334</li>\n"
        "  <li><b>Commit:</b> 53eb943</li>\n"
        "  <li><b>Lines of code:</b> 2590</li>\n"
        "  <li><b>Compiler:</b> " +
        compiler() +
        "</li>\n"
        "  <li><b>Platform:</b> " EXPECTED_PLATFORM
        "</li>\n"
        "  <li><b>Built:</b> 2026-11-18T03:00:03+02:00</li>\n"
        "</ul>\n";
    QCOMPARE(gui::aboutHTML(), expected);

    std::unique_ptr<QWidget> page(gui::NewAboutTab(nullptr));
    const QStringList shown = shownLines(page.get());
    QVERIFY2(shown.contains("Tarnwick \u2014 desktop cleaner and disk analyzer for Windows."),
             qPrintable(shown.join('|')));
    QVERIFY(shown.contains("Version: 1.0"));
    QVERIFY(shown.contains("Compiler: " + compiler()));
    QVERIFY(shown.contains("Built: 2026-11-18T03:00:03+02:00"));
  }

  void pageHoldsItsWidgetsInOrder() {
    std::unique_ptr<QWidget> page(gui::NewAboutTab(nullptr));
    page->show();
    // The geometry checks below need the layout to have placed the widgets, which is settled once
    // the page is shown.
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));

    QCOMPARE(page->layout()->contentsMargins(), QMargins(18, 18, 18, 18));
    QCOMPARE(page->layout()->spacing(), 12);

    // The children come in the order in which they were added, so the indexes below stand for
    // icon, title, version and links. A failed size check leaves the test before an index can run
    // out of range.
    const QList<QLabel*> labels = page->findChildren<QLabel*>();
    QCOMPARE(labels.size(), 4);
    QLabel* icon = labels[0];
    QCOMPARE(icon->size(), QSize(48, 48));
    QCOMPARE(icon->minimumSize(), QSize(48, 48));
    QCOMPARE(icon->maximumSize(), QSize(48, 48));
    QVERIFY(icon->pixmap().isNull());  // no icon in this build

    QLabel* title = labels[1];
    QCOMPARE(title->text(), QString("<b style='font-size:16px'>Tarnwick</b>"));
    QCOMPARE(title->textFormat(), Qt::RichText);
    QCOMPARE(title->textInteractionFlags(), Qt::TextInteractionFlags(Qt::TextSelectableByMouse));
    QLabel* version = labels[2];
    QCOMPARE(version->text(), QString("Version 1.0"));
    QCOMPARE(version->textInteractionFlags(), Qt::TextInteractionFlags(Qt::TextSelectableByMouse));
    // QRect::right() is left plus width minus one: a 48 pixel icon at 0 ends at 47, so a title
    // starting at 48 still passes.
    QVERIFY(icon->geometry().right() < title->geometry().left());
    QVERIFY(title->geometry().bottom() <= version->geometry().top());

    QLabel* links = labels[3];
    QCOMPARE(links->textFormat(), Qt::RichText);
    QVERIFY(links->openExternalLinks());
    QTextDocument linkText;
    linkText.setHtml(links->text());
    // Each side of the bullet has one ordinary and one non-breaking space; toPlainText() turns the
    // latter into an ordinary one, hence two.
    QCOMPARE(linkText.toPlainText(), QString("Powered by Qt  \u2022  Project homepage"));
    QVERIFY(links->text().contains("\">Powered by Qt</a> &nbsp;\u2022&nbsp; <a href=\""));

    auto* browser = page->findChild<QTextBrowser*>();
    QVERIFY(browser->isReadOnly());
    QVERIFY(browser->openExternalLinks());
    QCOMPARE(browser->minimumHeight(), 220);
    QVERIFY(links->geometry().bottom() < browser->geometry().top());

    QPushButton* copy = buttonLabelled(page.get(), "Copy build info");
    QPushButton* license = buttonLabelled(page.get(), "License\u2026");
    QVERIFY(copy != nullptr && license != nullptr);
    QVERIFY(browser->geometry().bottom() < copy->geometry().top());
    QVERIFY(copy->geometry().right() < license->geometry().left());
    // Centred side by side.
    QVERIFY(qAbs(copy->geometry().left() - (page->width() - license->geometry().right())) <= 2);
  }

  void emptyValuesFallBack() {
    setBuildValues("", "", "", "", "");
    // The shown time has whole seconds only. A page made at 10:00:05.7 shows 10:00:05, which would
    // lie before a start taken at 10:00:05.6; the second taken off here allows for that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    std::unique_ptr<QWidget> page(gui::NewAboutTab(nullptr));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    QCOMPARE(page->findChildren<QLabel*>()[2]->text(), QString("Version 0.0.0"));
    const QStringList shown = shownLines(page.get());
    for (const char* line : {"Version: 0.0.0", "Build: unknown", "Commit: unknown", "Lines of code: n/a"}) {
      QVERIFY2(shown.contains(line), line);
    }
    const QStringList built = shown.filter(QRegularExpression("^Built: "));
    QCOMPARE(built.size(), 1);
    // Group 1 runs from the weekday to the seconds. The zone after it must be there but is not
    // interpreted.
    const QRegularExpression rfc1123(
        "^Built: ((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "\\d{4} \\d\\d:\\d\\d:\\d\\d) \\S.*$");
    const QRegularExpressionMatch match = rfc1123.match(built[0]);
    QVERIFY2(match.hasMatch(), qPrintable(built[0]));
    // The C locale reads the English day and month names. The result counts as local time, like
    // the two bounds.
    QDateTime shownTime = QLocale::c().toDateTime(match.captured(1), "ddd, dd MMM yyyy HH:mm:ss");
    QVERIFY(shownTime.isValid());
    QVERIFY(before <= shownTime && shownTime <= after);

    gui::copyBuildInfo();
    const QStringList copied = QGuiApplication::clipboard()->text().split('\n');
    QCOMPARE(copied.mid(0, 4), QStringList({"Tarnwick", "Version: 0.0.0", "Build: unknown", "Commit: unknown"}));
  }

  void copyButtonPutsFivePlainLinesOnTheClipboard() {
    std::unique_ptr<QWidget> page(gui::NewAboutTab(nullptr));
    // A known other text first, so that text left by an earlier test can't satisfy the comparison.
    QGuiApplication::clipboard()->setText("something else");
    buttonLabelled(page.get(), "Copy build info")->click();

    QString toolchainLine = compiler();
    // Only the first space changes: "GCC 13.2.0" becomes "GCC: 13.2.0", and later spaces stay.
    toolchainLine.replace(toolchainLine.indexOf(' '), 1, ": ");
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard),
             "Tarnwick\nVersion: 1.0\nBuild: 334\nCommit: 53eb943\n" + toolchainLine + " " EXPECTED_PLATFORM);
  }

  void licenseOpensAFreshDialogEachTime() {
    QFile licenseFile(LICENSE_FILE);
    QVERIFY(licenseFile.open(QIODevice::ReadOnly));
    const QString license = QString::fromUtf8(licenseFile.readAll());
    QVERIFY(license.startsWith("MIT License"));

    std::unique_ptr<QWidget> page(gui::NewAboutTab(nullptr));
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));

    struct SeenDialog {
      QString title;
      QSize size;
      bool modal = false;
      QWidget* parent = nullptr;
      QString text;
      bool readOnly = false;
      bool closeAtRight = false;
      int dialogsAlive = 0;
    };
    std::vector<SeenDialog> seen;
    // Runs while the dialog is open and only notes values. The checks follow after the clicks,
    // where a failing one can leave the test function; a missing widget is noted as empty or
    // false.
    const auto record = [&](QWidget* modal) {
      auto* dialog = qobject_cast<QDialog*>(modal);
      auto* text = modal->findChild<QPlainTextEdit*>();
      QPushButton* close = buttonLabelled(modal, "Close");
      seen.push_back({modal->windowTitle(), modal->size(), dialog != nullptr && dialog->isModal(),
                      modal->parentWidget(), text ? text->toPlainText() : QString(), text && text->isReadOnly(),
                      close && close->geometry().right() > modal->width() - 40,
                      static_cast<int>(page->findChildren<QDialog*>().size())});
      return close;
    };
    // One handler for each opening, in order: the first dialog closes by its button, the second by
    // Escape.
    guitest::ModalAnswerer answerer({[&](QWidget* modal) {
                                       if (QPushButton* close = record(modal)) close->click();
                                     },
                                     [&](QWidget* modal) {
                                       record(modal);
                                       QTest::keyClick(modal, Qt::Key_Escape);
                                     }});
    QPushButton* button = buttonLabelled(page.get(), "License\u2026");
    button->click();
    button->click();

    QCOMPARE(answerer.opened(), 2);
    QCOMPARE(seen.size(), std::size_t{2});
    for (const SeenDialog& dialog : seen) {
      QCOMPARE(dialog.title, QString("License"));
      QCOMPARE(dialog.size, QSize(640, 480));
      QVERIFY(dialog.modal);
      QCOMPARE(dialog.parent, page.get());
      QCOMPARE(dialog.text, license);
      QVERIFY(dialog.readOnly);
      QVERIFY(dialog.closeAtRight);
      QCOMPARE(dialog.dialogsAlive, 1);  // the first one is gone when the second opens
    }
    QVERIFY(page->findChildren<QDialog*>().isEmpty());
  }
};

// The include below is needed because the Q_OBJECT class is defined in a source file, not in a
// header.
TARNWICK_GUI_TEST_CLASS(AboutTabTest)
#include "AboutTabTest.moc"
