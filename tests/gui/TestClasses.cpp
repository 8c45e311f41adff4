// The main of a program of several QtTest classes:
//   <program> <test class> [QtTest arguments]
// runs that class as its own QTEST_MAIN would have.
#include "TestClasses.h"

#include "PrivateHome.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <vector>

namespace guitest {

std::map<std::string, TestFactory>& testClasses() {
  static std::map<std::string, TestFactory> classes;
  return classes;
}

}  // namespace guitest

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setAttribute(Qt::AA_Use96Dpi, true);
  // Settings as the program keeps them, but in an INI file of this run's
  // own: never the user's, and on Windows never the registry.
  QApplication::setOrganizationName("Tarnwick");
  QApplication::setApplicationName("Tarnwick GUI tests");
  const QTemporaryDir settingsDir;
  if (!settingsDir.isValid()) qFatal("no folder for the settings: %s", qPrintable(settingsDir.errorString()));
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, settingsDir.path());
  // A home of this run's own under every class, so that what a class leaves
  // to the window (its cached analyses among them) never lands in the user's.
  const guitest::PrivateHome home;
  const auto& classes = guitest::testClasses();
  const auto found = argc > 1 ? classes.find(argv[1]) : classes.end();
  if (found == classes.end()) {
    std::fprintf(stderr, "usage: %s <test class> [QtTest arguments]\ntest classes:", argv[0]);
    for (const auto& [name, factory] : classes) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  std::vector<char*> arguments(argv, argv + argc);
  arguments.erase(arguments.begin() + 1);
  const std::unique_ptr<QObject> test = found->second();
  return QTest::qExec(test.get(), static_cast<int>(arguments.size()), arguments.data());
}
