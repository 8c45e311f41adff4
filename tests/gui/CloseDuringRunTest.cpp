// Closing the main window while a disk analysis runs ends the real program at
// once with status 0, every time: twenty closes in a row, at moments spread
// over the run's first second.

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <memory>

#include "TempDir.h"

class CloseDuringRunTest : public QObject {
  Q_OBJECT

 private slots:
  void twentyClosesInARowAllEndWithStatusZero() {
    testsupport::TempDir home;
    for (int run = 0; run < 20; ++run) {
      // Half of them within the first milliseconds, as the first status posts arrive.
      const int closeAfter = run < 10 ? run * 2 : run * 97 % 1000;
      QProcess program;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert("QT_QPA_PLATFORM", "offscreen");
      environment.insert("LD_PRELOAD", CLOSE_DRIVER);
      environment.insert("TARNWICK_CLOSE_AFTER_MS", QString::number(closeAfter));
      environment.insert("HOME", QString::fromStdString(home.path()));
      environment.insert("USERPROFILE", QString::fromStdString(home.path()));
      environment.remove("XDG_CONFIG_HOME");  // the window keeps its layout under HOME
      program.setProcessEnvironment(environment);
      program.setWorkingDirectory(QString::fromStdString(home.path()));

      QElapsedTimer clock;
      clock.start();
      program.start(TARNWICK_PROGRAM, {});
      const bool ended = program.waitForFinished(30000);
      if (!ended) {
        program.kill();
        program.waitForFinished();
      }
      const QString errors = QString::fromUtf8(program.readAllStandardError());
      const QString context = QString("run %1, closed after %2 ms: %3").arg(run).arg(closeAfter).arg(errors);
      QVERIFY2(ended, qPrintable("hung: " + context));
      QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable("crashed: " + context));
      QVERIFY2(program.exitCode() == 0, qPrintable(QString::number(program.exitCode()) + ": " + context));
      QVERIFY2(errors.contains("close-driver: closing during a run"), qPrintable(context));
      // "At once": far sooner than the analysis of a whole drive.
      QVERIFY2(clock.elapsed() < closeAfter + 15000, qPrintable(context));
    }
    // A run cut short saves nothing.
    QVERIFY(QDir(QString::fromStdString(home / ".tarnwick")).entryList(QDir::Files).isEmpty());
  }
};

QTEST_MAIN(CloseDuringRunTest)
#include "CloseDuringRunTest.moc"
