#include "gui/diskanalyzer/FileActions.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>
#include <algorithm>

#include "diskanalyzer/Analyzer.h"
#include "platform/FileSystem.h"
#include "platform/OpenedDirectory.h"
#include "platform/Path.h"
#include "platform/RemoveTree.h"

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

// Whether a real directory, not a link, is still at `path` (false when nothing
// is there any more); an error for anything else found there.
platform::Result<bool> directoryStillThere(const std::string& path) {
  auto type = platform::GetEntryType(path);
  if (!type) return type.error().IsNotFound() ? platform::Result<bool>(false) : platform::Result<bool>(type.error());
  if (type.value() != platform::EntryType::Directory) {
    return platform::Error(path + " is no longer a directory: nothing was deleted; analyze the drive again");
  }
  return true;
}

platform::MaybeError cancelled() { return platform::Error("cancelled", platform::ErrorKind::Cancelled); }

}  // namespace

platform::MaybeError deleteDirectoryRecursive(const std::string& path) {
  platform::Result<bool> there = directoryStillThere(path);
  if (!there) return there.error();
  if (!there.value()) return std::nullopt;
  return platform::RemoveTree(path);
}

platform::MaybeError deleteFile(const std::string& path, std::int64_t size) {
  const std::string name(platform::LastPathElement(path));
  if (name.empty() || name.size() == path.size()) return platform::Error(path + " is not the full path of a file");
  auto directory = platform::OpenedDirectory::Open(path.substr(0, path.size() - name.size()));
  if (!directory) return directory.error().IsNotFound() ? std::nullopt : platform::MaybeError(directory.error());
  auto listing = directory.value().List();
  if (!listing) return listing.error();
  const auto& entries = listing.value();
  const auto entry = std::find_if(entries.begin(), entries.end(),
                                  [&name](const platform::DirectoryEntry& listed) { return listed.name == name; });
  if (entry == entries.end()) return std::nullopt;
  if (entry->type != platform::EntryType::File || entry->infoError || entry->size != size) {
    return platform::Error(path + " is no longer the file of " + diskanalyzer::FormatSize(size) +
                           " that the analysis found: nothing was deleted; analyze the drive again");
  }
  return directory.value().Remove(name);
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

// Whether the regular file of `size` bytes, not a link, is still at `path`
// (false when nothing is there any more); an error for anything else.
platform::Result<bool> fileStillThere(const std::string& path, std::int64_t size) {
  auto type = platform::GetEntryType(path);
  if (!type) return type.error().IsNotFound() ? platform::Result<bool>(false) : platform::Result<bool>(type.error());
  auto status = platform::GetFileStatus(path);
  if (type.value() != platform::EntryType::File || !status || status.value().size != size) {
    return platform::Error(path + " is no longer the file of " + diskanalyzer::FormatSize(size) +
                           " that the analysis found: nothing was deleted; analyze the drive again");
  }
  return true;
}

// The shared course of both moves: ask, check the entry again, hand it to the
// recycle bin and, where that fails, offer to delete it permanently. Enter
// alone never deletes anything: the permanent deletion is not the default.
platform::MaybeError recycle(const std::string& path, const std::function<platform::Result<bool>()>& stillThere,
                             const std::function<platform::MaybeError()>& deletePermanently,
                             const TrashFunction& trash, QWidget* parent) {
  // Undoable, so a question rather than Delete's warning.
  QMessageBox confirm(QMessageBox::Question, "Move to Recycle Bin",
                      QString::fromStdString("Move " + path + " to the Recycle Bin?"),
                      QMessageBox::Yes | QMessageBox::No, parent);
  if (confirm.exec() != QMessageBox::Yes) return cancelled();

  platform::Result<bool> there = stillThere();
  if (!there) return there.error();
  if (!there.value()) return std::nullopt;
  // The system does not say whether a volume has no recycle bin or the move
  // failed otherwise: either way the user chooses whether to delete instead.
  const platform::MaybeError refused = trash(path);
  if (!refused) return std::nullopt;

  QMessageBox fallback(QMessageBox::Warning, "Move to Recycle Bin",
                       QString("The Recycle Bin could not take %1: %2\n\nDelete it permanently instead?")
                           .arg(QString::fromStdString(path), QString::fromStdString(refused->Message())),
                       QMessageBox::Yes | QMessageBox::Cancel, parent);
  fallback.setDefaultButton(QMessageBox::Cancel);
  fallback.setEscapeButton(QMessageBox::Cancel);
  if (fallback.exec() != QMessageBox::Yes) return cancelled();
  return deletePermanently();
}

}  // namespace

platform::MaybeError moveToRecycleBin(const std::string& path, const TrashFunction& trash, QWidget* parent) {
  return recycle(
      path, [&path] { return directoryStillThere(path); }, [&path] { return deleteDirectoryRecursive(path); }, trash,
      parent);
}

platform::MaybeError moveFileToRecycleBin(const std::string& path, std::int64_t size, const TrashFunction& trash,
                                          QWidget* parent) {
  return recycle(
      path, [&path, size] { return fileStillThere(path, size); }, [&path, size] { return deleteFile(path, size); },
      trash, parent);
}

}  // namespace gui
