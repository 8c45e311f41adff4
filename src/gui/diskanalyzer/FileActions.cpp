#include "gui/diskanalyzer/FileActions.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>
#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace gui {

namespace {

// QProcess takes a native command-line tail only where there is one: on Windows.
template <typename Process>
void setNativeArguments(Process& process, const std::string& text) {
  if constexpr (requires { process.setNativeArguments(QString()); }) {
    process.setNativeArguments(QString::fromStdString(text));
  }
}

}  // namespace

void startDetachedProcess(const platform::Command& command) {
  QStringList list;
  for (const std::string& argument : command.arguments) list.append(QString::fromStdString(argument));
  QProcess process;
  process.setProgram(QString::fromStdString(command.program));
  process.setArguments(list);
  setNativeArguments(process, command.nativeArguments);
  process.startDetached();
}

void openContainingFolder(const std::string& path, const ProcessLauncher& launch) {
  if (path.empty()) return;
  launch(platform::ShowInFileManagerCommand(path));
}

void copyToClipboard(const std::string& text) {
  if (text.empty()) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return;
  clipboard->setText(QString::fromStdString(text), QClipboard::Clipboard);
}

void showProperties(const std::string& path) {
  if (path.empty()) return;
  QMessageBox box(QMessageBox::Information, "Properties", QString::fromStdString("Path: " + path), QMessageBox::Ok);
  box.exec();
}

namespace {

platform::MaybeError cancelled() { return platform::Error("cancelled", platform::ErrorKind::Cancelled); }

}  // namespace

platform::Result<DirectoryRemoval> findDirectoryToRemove(const std::string& root, const std::string& path) {
  auto target = platform::RemovalTarget::Reach(root, path);
  if (!target) return target.error();
  auto found = target.value().Examine();
  if (!found) return found.error();
  if (found.value().type != platform::EntryType::Directory) {
    return platform::Error(target.value().Path() + ": changed since the analysis; analyze again");
  }
  auto size = target.value().MeasureDirectory(found.value());
  if (!size) return size.error();
  return DirectoryRemoval{std::move(target).value(), found.value(), size.value()};
}

platform::MaybeError removeDirectory(const DirectoryRemoval& removal) {
  return removal.target.RemoveIfUnchanged(removal.found).failure;
}

platform::MaybeError deleteDirectoryRecursive(const std::string& root, const std::string& path) {
  auto removal = findDirectoryToRemove(root, path);
  if (!removal) return removal.error().IsNotFound() ? std::nullopt : platform::MaybeError(removal.error());
  return removeDirectory(removal.value());
}

platform::MaybeError deleteFile(const std::string& root, const diskanalyzer::LargeFile& file) {
  auto target = platform::RemovalTarget::Reach(root, file.Path);
  if (!target) return target.error().IsNotFound() ? std::nullopt : platform::MaybeError(target.error());
  platform::EntryState expected;
  expected.identity = file.Identity;
  expected.type = platform::EntryType::File;
  expected.size = file.Size;
  expected.modified = file.Modified;
  return target.value().RemoveIfUnchanged(expected).failure;
}

bool isVolumeRoot(const std::string& path, const std::vector<std::string>& drives) {
  const std::string cleaned = platform::CleanPath(path);
  // Only a root is its own parent.
  if (platform::JoinPath(cleaned, "..") == cleaned) return true;
  return std::any_of(drives.begin(), drives.end(),
                     [&cleaned](const std::string& drive) { return platform::CleanPath(drive) == cleaned; });
}

platform::MaybeError moveToSystemTrash(const std::string& path) {
  QFile entry(QString::fromStdString(path));
  if (entry.moveToTrash()) return std::nullopt;
  return platform::Error("cannot move " + path + " to the Recycle Bin: " + entry.errorString().toStdString());
}

platform::MaybeError moveToRecycleBin(const std::string& root, const std::string& path, const TrashFunction& trash,
                                      QWidget* parent) {
  // Undoable, so a question rather than Delete's warning.
  QMessageBox confirm(QMessageBox::Question, "Move to Recycle Bin",
                      QString::fromStdString("Move " + path + " to the Recycle Bin?"),
                      QMessageBox::Yes | QMessageBox::No, parent);
  if (confirm.exec() != QMessageBox::Yes) return cancelled();

  // The recycle bin takes a path: what is there is checked just before.
  auto removal = findDirectoryToRemove(root, path);
  if (!removal) return removal.error().IsNotFound() ? std::nullopt : platform::MaybeError(removal.error());
  // The system does not say whether a volume has no recycle bin or the move
  // failed otherwise, and may even report success for a move the shell
  // abandoned: only a path that is gone was moved. Otherwise the user
  // chooses whether to delete instead.
  if (!trash(path)) {
    auto left = platform::GetEntryType(path);
    if (!left && left.error().IsNotFound()) return std::nullopt;
  }

  QMessageBox notice(QMessageBox::Information, "Move to Recycle Bin",
                     QString::fromStdString("Moving to Recycle Bin is not yet fully implemented.\n"
                                            "The directory will be permanently deleted instead:\n" +
                                            path),
                     QMessageBox::Ok | QMessageBox::Cancel);
  if (notice.exec() != QMessageBox::Ok) return cancelled();
  return removeDirectory(removal.value());
}

}  // namespace gui
