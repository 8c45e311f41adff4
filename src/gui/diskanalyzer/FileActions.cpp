#include "gui/diskanalyzer/FileActions.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <optional>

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

bool startDetachedProcess(const platform::Command& command) {
  QStringList list;
  for (const std::string& argument : command.arguments) list.append(QString::fromStdString(argument));
  QProcess process;
  process.setProgram(QString::fromStdString(command.program));
  process.setArguments(list);
  setNativeArguments(process, command.nativeArguments);
  return process.startDetached();
}

void openContainingFolder(const std::string& path, const ProcessLauncher& launch, QWidget* parent) {
  if (path.empty()) return;
  const platform::Command command = platform::ShowInFileManagerCommand(path);
  if (launch(command)) return;
  QMessageBox failure(QMessageBox::Warning, "Open Location",
                      QString::fromStdString("No file manager could be started to show " + path + ":\n" +
                                             command.program + " is not available."),
                      QMessageBox::Ok, parent);
  failure.exec();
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

platform::Result<DirectoryRemoval> findDirectoryToRemove(const std::string& root, const std::string& path,
                                                         std::uint64_t identityDigest) {
  auto target = platform::RemovalTarget::Reach(root, path);
  if (!target) return target.error();
  auto found = target.value().Examine();
  if (!found) return found.error();
  // Measured and removed from here on only while it is still what was found.
  if (found.value().type != platform::EntryType::Directory ||
      (identityDigest != 0 && platform::IdentityDigest(found.value().identity) != identityDigest)) {
    return platform::Error(target.value().Path() + ": changed since the analysis; analyze again");
  }
  auto size = target.value().MeasureDirectory(found.value());
  if (!size) return size.error();
  return DirectoryRemoval{std::move(target).value(), found.value(), size.value()};
}

platform::RemovalOutcome removeDirectory(const DirectoryRemoval& removal) {
  return removal.target.RemoveIfUnchanged(removal.found);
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

platform::Result<diskanalyzer::LargeFile> findFileToRemove(const std::string& root,
                                                           const diskanalyzer::LargeFile& file) {
  auto target = platform::RemovalTarget::Reach(root, file.Path);
  if (!target) return target.error();
  auto found = target.value().Examine();
  if (!found) return found.error();
  const platform::EntryState& now = found.value();
  if (now.type != platform::EntryType::File || now.size != file.Size || now.modified != file.Modified) {
    return platform::Error(target.value().Path() + ": changed since the analysis; analyze again");
  }
  return diskanalyzer::LargeFile{file.Path, now.size, now.modified, now.identity};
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
  return platform::Error(entry.errorString().toStdString());
}

namespace {

// The shared course of both moves: ask, find the entry again, hand it to the
// recycle bin and, where that fails, offer to delete it permanently. Enter
// alone never deletes anything: the permanent deletion is not the default.
// `findAgain` says whether the entry is still there (false when nothing is).
platform::MaybeError recycle(const std::string& path, const std::function<platform::Result<bool>()>& findAgain,
                             const std::function<platform::MaybeError()>& deletePermanently,
                             const RemovalServices& removal, QWidget* parent) {
  // Undoable, so a question rather than Delete's warning.
  QMessageBox confirm(QMessageBox::Question, "Move to Recycle Bin",
                      QString::fromStdString("Move " + path + " to the Recycle Bin?"),
                      QMessageBox::Yes | QMessageBox::No, parent);
  if (confirm.exec() != QMessageBox::Yes) return cancelled();

  // The recycle bin takes a path: what is there is checked just before.
  platform::Result<bool> there = findAgain();
  if (!there) return there.error();
  if (!there.value()) return std::nullopt;
  // The system does not say whether a volume has no recycle bin or the move
  // failed otherwise, and may even report success for a move the shell
  // abandoned: only a path that is gone was moved. Otherwise the user
  // chooses whether to delete instead.
  platform::MaybeError refused = removal.trash(path);
  if (!refused) {
    auto left = removal.entryType(path);
    if (!left && left.error().IsNotFound()) return std::nullopt;
    refused = platform::Error("it is still there after the move");
  }

  QMessageBox fallback(QMessageBox::Warning, "Move to Recycle Bin",
                       QString("The Recycle Bin could not take %1: %2\n\nDelete it permanently instead?")
                           .arg(QString::fromStdString(path), QString::fromStdString(refused->Message())),
                       QMessageBox::Yes | QMessageBox::Cancel, parent);
  fallback.setDefaultButton(QMessageBox::Cancel);
  fallback.setEscapeButton(QMessageBox::Cancel);
  if (fallback.exec() != QMessageBox::Yes) return cancelled();
  return deletePermanently();
}

// Whether `found` found its entry: false when nothing is there, its error when it is another.
template <typename Found>
platform::Result<bool> foundAgain(const platform::Result<Found>& found) {
  if (found) return true;
  return found.error().IsNotFound() ? platform::Result<bool>(false) : platform::Result<bool>(found.error());
}

}  // namespace

RemovalServices RemovalServices::Real() {
  return {gui::findDirectoryToRemove, gui::findFileToRemove, gui::removeDirectory, gui::deleteFile,
          moveToSystemTrash,          platform::GetEntryType};
}

platform::MaybeError moveToRecycleBin(const std::string& root, const std::string& path, std::uint64_t identityDigest,
                                      const RemovalServices& removal, QWidget* parent) {
  platform::Result<DirectoryRemoval> found = platform::Error("not looked for");
  return recycle(
      path,
      [&] {
        found = removal.findDirectory(root, path, identityDigest);
        return foundAgain(found);
      },
      [&] { return removal.removeDirectory(found.value()).failure; }, removal, parent);
}

platform::MaybeError moveFileToRecycleBin(const std::string& root, const diskanalyzer::LargeFile& file,
                                          const RemovalServices& removal, QWidget* parent) {
  // Deleted permanently only as the file the analysis listed, by its identity:
  // the one kept, else that of the file found again.
  platform::Result<diskanalyzer::LargeFile> found = platform::Error("not looked for");
  return recycle(
      file.Path,
      [&] {
        found = removal.findFile(root, file);
        return foundAgain(found);
      },
      [&] { return removal.deleteFile(root, file.Identity ? file : found.value()); }, removal, parent);
}

}  // namespace gui
