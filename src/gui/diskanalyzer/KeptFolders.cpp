/*
 * Keeps a list of folders under one key of the application's settings. Each change reads the
 * stored list, edits it and writes it back, so no copy is held in memory between calls.
 */
#include "gui/diskanalyzer/KeptFolders.h"

#include <QSettings>
#include <QStringList>

namespace gui {

namespace {

constexpr const char* kKey = "diskAnalyzer/folders";

QStringList stored() { return QSettings().value(kKey).toStringList(); }

void store(const QStringList& folders) {
  QSettings settings;
  if (folders.isEmpty()) {
    settings.remove(kKey);
  } else {
    settings.setValue(kKey, folders);
  }
}

}  // namespace

std::vector<std::string> keptFolders() {
  std::vector<std::string> folders;
  for (const QString& folder : stored()) folders.push_back(folder.toStdString());
  return folders;
}

void keepFolder(const std::string& folder) {
  QStringList folders = stored();
  const QString text = QString::fromStdString(folder);
  // A folder already listed keeps its place, and nothing is written.
  if (folders.contains(text)) return;
  folders.append(text);
  store(folders);
}

void forgetFolder(const std::string& folder) {
  QStringList folders = stored();
  // Writes only if something was removed; removing the last folder drops the key.
  if (folders.removeAll(QString::fromStdString(folder)) > 0) store(folders);
}

}  // namespace gui
