/*
 * Acts on a single path for the user: shows it in the file manager, copies text, displays the path
 * or deletes the directory. Both ways of removing end in deleteDirectoryRecursive, which looks at
 * the entry again just before the tree goes; moveToRecycleBin only puts a question in front of it.
 * An empty MaybeError means success.
 */
#include "gui/FileActions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>
#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/RemoveTree.h"

namespace gui {

namespace {

// QProcess takes a native command-line tail only where there is one: on Windows.
template <typename Process>
void setNativeArguments(Process& process, const std::string& text) {
  // The test works because Process is a template parameter: where the member is missing, the
  // branch is dropped instead of failing to compile.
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
  // The started program runs on its own, so the local QProcess may go out of scope here.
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

platform::MaybeError deleteDirectoryRecursive(const std::string& path) {
  auto type = platform::GetEntryType(path);
  // An entry that is already gone counts as deleted; any other failure to look at it is passed on.
  if (!type) return type.error().IsNotFound() ? std::nullopt : platform::MaybeError(type.error());
  // The entry may have been replaced since the analysis, for instance by a file, which then stays.
  if (type.value() != platform::EntryType::Directory) {
    return platform::Error(path + " is no longer a directory: nothing was deleted; analyze the drive again");
  }
  return platform::RemoveTree(path);
}

bool isVolumeRoot(const std::string& path, const std::vector<std::string>& drives) {
  // Both sides of the comparison below are cleaned, so two spellings of one drive match.
  const std::string cleaned = platform::CleanPath(path);
  // Only a root is its own parent.
  if (platform::JoinPath(cleaned, "..") == cleaned) return true;
  // This catches drives that the parent test does not; with an empty list only that test decides.
  return std::any_of(drives.begin(), drives.end(),
                     [&cleaned](const std::string& drive) { return platform::CleanPath(drive) == cleaned; });
}

platform::MaybeError moveToRecycleBin(const std::string& path) {
  QMessageBox box(QMessageBox::Information, "Move to Recycle Bin",
                  QString::fromStdString("Moving to Recycle Bin is not yet fully implemented.\n"
                                         "The directory will be permanently deleted instead:\n" +
                                         path),
                  QMessageBox::Ok | QMessageBox::Cancel);
  // Any answer but OK ends here, with a kind of its own so that callers can tell a refusal from a
  // failed deletion.
  if (box.exec() != QMessageBox::Ok) return platform::Error("cancelled", platform::ErrorKind::Cancelled);
  return deleteDirectoryRecursive(path);
}

}  // namespace gui
