// Times the Simple tab over a folder of many matching files, as a user would
// see it: from the click on "Scan" until the listing is complete, a step of
// widening or narrowing the page with the listing in it, and from the answer
// "Yes" until the removal report is complete.
//   tarnwick-simple-tab-bench [files]      (default 100000; goal: scan within 2 s)
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "../CommandLine.h"
#include "gui/cleaner/SimpleTab.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Answers Yes to the question and OK to the summary, as the user would.
void confirmRemoval() {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    QAbstractButton* answer = box->button(QMessageBox::Yes);
    if (answer == nullptr) answer = box->button(QMessageBox::Ok);
    answer->click();
  });
  timer->start(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const char* usage = "usage: tarnwick-simple-tab-bench [FILES]\n";
  if (bench::printedHelp(argc, argv, usage)) return 0;
  const std::optional<std::uint64_t> fileCount = argc > 1 ? bench::wholeNumber(argv[1]) : 100000;
  if (argc > 2 || !fileCount || *fileCount > 100'000'000) return bench::refused(usage);
  const long files = static_cast<long>(*fileCount);
  QApplication application(argc, argv);

  QTemporaryDir root;
  const std::string junk = root.filePath("junk").toStdString();
  QDir(root.path()).mkpath("junk");
  auto start = Clock::now();
  for (long index = 0; index < files; ++index) {
    std::ofstream(junk + "/file-" + std::to_string(index) + ".tmp") << "junk";
  }
  std::ofstream(root.filePath("cleaner.ini").toStdString()) << "[scan]\n" << junk << " = *.tmp\n";
  QDir::setCurrent(root.path());
  std::printf("created %ld files in %.2f s\n", files, secondsSince(start));

  gui::SimpleTab* tab = gui::NewSimpleTab(nullptr);
  tab->resize(800, 560);
  tab->show();
  QApplication::processEvents();

  start = Clock::now();
  const std::clock_t scanCpuStart = std::clock();
  tab->scanButton->click();
  const double scanSeconds = secondsSince(start);
  const double scanCpuSeconds = static_cast<double>(std::clock() - scanCpuStart) / CLOCKS_PER_SEC;
  const bool allFound = tab->scanResult && tab->scanResult->TotalCount == files;

  // As the user drags the window's edge: each width fits the "Scanning:"
  // lines again and lays out what is shown.
  constexpr int kResizeSteps = 40;
  start = Clock::now();
  for (int step = 0; step < kResizeSteps; ++step) {
    tab->resize(800 + (step % 2) * 40, 560);
    QApplication::processEvents();
  }
  const double resizeStepSeconds = secondsSince(start) / kResizeSteps;

  confirmRemoval();
  start = Clock::now();
  tab->removeButton->click();
  const double removeSeconds = secondsSince(start);

  std::printf("Simple tab scan of %ld matching files: %.2f s, %.2f s of processor time (goal: within 2 s, %s)%s\n",
              files, scanSeconds, scanCpuSeconds, scanSeconds <= 2.0 ? "met" : "missed",
              allFound ? "" : " -- NOT ALL FILES FOUND");
  std::printf("Simple tab resized with the listing in it: %.2f ms a step\n", resizeStepSeconds * 1000);
  std::printf("Simple tab removal of the same files: %.2f s\n", removeSeconds);
  std::printf("text area: %d lines\n", tab->textEdit->document()->blockCount());
  delete tab;
  return allFound ? 0 : 1;
}
