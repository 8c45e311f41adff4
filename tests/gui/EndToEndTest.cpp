#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <memory>

#include "TempDir.h"

namespace {

struct Outcome {
  int exitCode = -1;
  bool crashed = false;
  QString out;
  QString err;
};

// The environment of a program under test: the given platform, and `home`
// as the home directory, where the window's Disk Analyzer page looks for its
// cache files and the window keeps its layout.
QProcessEnvironment testEnvironment(const std::string& home, const QString& platform = "offscreen") {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", platform);
  environment.insert("HOME", QString::fromStdString(home));
  environment.insert("USERPROFILE", QString::fromStdString(home));
  environment.remove("XDG_CONFIG_HOME");
  environment.remove("XDG_DATA_HOME");
  return environment;
}

// Runs `program` in `directory`, which is also its home, with the engine's simulation switched off.
Outcome run(const QString& program, const QStringList& arguments, const std::string& directory,
            const QString& platform = "offscreen") {
  QProcess process;
  QProcessEnvironment environment = testEnvironment(directory, platform);
  environment.remove("TARNWICK_SIMULATE");
  environment.remove("TARNWICK_TESTCREATE");
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(QString::fromStdString(directory));
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
  }
  return {process.exitCode(), process.exitStatus() == QProcess::CrashExit,
          QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

const QString kWindowed = TARNWICK_PROGRAM;
const QString kConsole = TARNWICK_CLI_PROGRAM;

}  // namespace

// The windowed program's own switches, and its console mode against the
// console program's, run as separate processes.
class EndToEndTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<testsupport::TempDir> dir;

  // The same tree each time: two matches, one other file, a config naming it.
  void prepare(const QString& configuration) {
    std::filesystem::remove_all(*dir / "junk");
    dir->WriteFile("junk/a.tmp", std::string(1536, 'a'));
    dir->WriteFile("junk/b.tmp", "b");
    dir->WriteFile("junk/keep.txt", "keep");
    std::filesystem::remove_all(*dir / "cleaner.ini");
    if (configuration == "directory") {
      dir->MakeDirectory("cleaner.ini");
    } else {
      dir->WriteFile("cleaner.ini", "[scan]\n" + (*dir / "junk") + " = " + configuration.toStdString() + "\n");
    }
  }

 private slots:
  void init() { dir = std::make_unique<testsupport::TempDir>(); }
  void cleanup() { dir.reset(); }

  void scanModePrintsWhatTheConsoleProgramPrints_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("configuration");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("removes");
    QTest::newRow("scan") << QStringList{"-scan"} << "*.tmp" << 0 << false;
    QTest::newRow("scan without matches") << QStringList{"-scan"} << "*.none" << 0 << false;
    QTest::newRow("scan and remove") << QStringList{"-scan", "-remove"} << "*.tmp" << 0 << true;
    QTest::newRow("two hyphens, value") << QStringList{"--scan=true", "-remove=0"} << "*.tmp" << 0 << false;
    QTest::newRow("configuration error") << QStringList{"-scan"} << "directory" << 1 << false;
  }

  void scanModePrintsWhatTheConsoleProgramPrints() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, configuration);
    QFETCH(int, exitCode);
    QFETCH(bool, removes);

    Outcome expected;
    for (const QString& program : {kConsole, kWindowed}) {
      prepare(configuration);
      const Outcome outcome = run(program, arguments, dir->path());
      QVERIFY(!outcome.crashed);
      QCOMPARE(outcome.exitCode, exitCode);
      QCOMPARE(std::filesystem::exists(*dir / "junk/a.tmp"), !removes);
      QVERIFY(std::filesystem::exists(*dir / "junk/keep.txt"));
      if (program == kConsole) {
        expected = outcome;
        continue;
      }
      QCOMPARE(outcome.out, expected.out);
      QCOMPARE(outcome.err, expected.err);
    }
    if (exitCode == 0) {
      QVERIFY(expected.out.startsWith("Tarnwick - CLI Mode\n========================\n\n"));
      QVERIFY(expected.out.contains("\n=== Scan Results ===\n"));
    } else {
      QVERIFY(expected.err.startsWith("Error loading configuration: "));
    }
  }

  // The console mode looks for a console only for a stream without a
  // handle: one sent to a file keeps going there, the other to its pipe.
  void redirectedOutputStaysWhereItWasSent_data() {
    QTest::addColumn<QString>("configuration");
    QTest::addColumn<bool>("outputToFile");
    QTest::newRow("standard output to a file") << "*.tmp" << true;
    QTest::newRow("standard error to a file") << "directory" << false;
  }

  void redirectedOutputStaysWhereItWasSent() {
    QFETCH(QString, configuration);
    QFETCH(bool, outputToFile);
    prepare(configuration);
    const QString file = QString::fromStdString(*dir / "redirected.txt");
    QProcess process;
    process.setProcessEnvironment(testEnvironment(dir->path()));
    process.setWorkingDirectory(QString::fromStdString(dir->path()));
    if (outputToFile) {
      process.setStandardOutputFile(file);
    } else {
      process.setStandardErrorFile(file);
    }
    process.start(kWindowed, {"-scan"});
    QVERIFY(process.waitForFinished(60000));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QString inFile = QString::fromUtf8(written.readAll());
    const QString inPipe =
        QString::fromUtf8(outputToFile ? process.readAllStandardError() : process.readAllStandardOutput());
    if (outputToFile) {
      QCOMPARE(process.exitCode(), 0);
      QVERIFY2(inFile.startsWith("Tarnwick - CLI Mode\n"), qPrintable(inFile));
      QVERIFY(inFile.contains("Total: 2 files, 1.50 KB\n"));
      QCOMPARE(inPipe, QString());
    } else {
      QCOMPARE(process.exitCode(), 1);
      QVERIFY2(inFile.startsWith("Error loading configuration: "), qPrintable(inFile));
      QVERIFY(inPipe.startsWith("Tarnwick - CLI Mode\n"));
    }
  }

  void helpListsTheSwitchesSortedByName() {
    const Outcome outcome = run(kWindowed, {"-h"}, dir->path());
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.out, QString());
    QCOMPARE(outcome.err, "Usage of " + QDir::toNativeSeparators(kWindowed) +
                              ":\n"
                              "  -elev\n    \tElevate privileges (Windows only)\n"
                              "  -remove\n    \tRemove files after scanning (CLI mode, requires -scan)\n"
                              "  -scan\n    \tScan for files to clean (CLI mode)\n");
  }

  void toolkitOptionsAreNotSwitches_data() {
    QTest::addColumn<QString>("word");
    QTest::newRow("-reverse") << "-reverse";
    QTest::newRow("-style=fusion") << "-style=fusion";
    QTest::newRow("-platform") << "-platform";
  }

  void toolkitOptionsAreNotSwitches() {
    QFETCH(QString, word);
    const Outcome outcome = run(kWindowed, {word, "offscreen"}, dir->path());
    QCOMPARE(outcome.exitCode, 2);
    const QString name = word.mid(1).section('=', 0, 0);
    QVERIFY2(outcome.err.startsWith("flag provided but not defined: -" + name + "\nUsage of "),
             qPrintable(outcome.err));
    QCOMPARE(outcome.out, QString());
  }

  // Words after the switches are nobody's: the toolkit must not pick out
  // "-platform" there, or the window would fail as in the test below.
  void wordsAfterTheSwitchesStayUnread_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("after a word") << QStringList{"-remove", "file", "-platform", "no-such-platform"};
    QTest::newRow("after --") << QStringList{"--", "-platform", "no-such-platform"};
  }

  void wordsAfterTheSwitchesStayUnread() {
    QFETCH(QStringList, arguments);
    QProcess process;
    process.setProcessEnvironment(testEnvironment(dir->path()));
    process.setWorkingDirectory(QString::fromStdString(dir->path()));
    process.start(kWindowed, arguments);
    QVERIFY(process.waitForStarted());
    // The window is up and waits for the user; a refused platform ends it at once.
    const bool ended = process.waitForFinished(3000);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    process.kill();
    process.waitForFinished();
    QVERIFY2(!ended, qPrintable(err));
  }

  // A platform that does not exist stops any program that creates the
  // application object; the console mode must not notice it.
  void onlyTheWindowNeedsTheToolkit() {
    prepare("*.tmp");
    const Outcome scan = run(kWindowed, {"-scan"}, dir->path(), "no-such-platform");
    QCOMPARE(scan.exitCode, 0);
    QVERIFY(scan.out.contains("Total: 2 files, 1.50 KB\n"));

    // Where the toolkit's complaint goes differs by system; the failed start does not.
    const Outcome window = run(kWindowed, {"-remove"}, dir->path(), "no-such-platform");
    QVERIFY(window.crashed || window.exitCode != 0);
    QCOMPARE(window.out, QString());
    QVERIFY(std::filesystem::exists(*dir / "junk/a.tmp"));
  }
};

QTEST_GUILESS_MAIN(EndToEndTest)
#include "EndToEndTest.moc"
