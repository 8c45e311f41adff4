/*
 * Connects the page's services to the real system: drive listing and watching, analysis, saved
 * analyses, dialogs, clocks, exports and removal. Most entries are plain functions; the lambdas
 * adapt signatures, open the AnalysisStore of a drive, or turn a dialog's answer into a native
 * path. Errors are returned to the caller and not shown here.
 */
#include "gui/diskanalyzer/DiskAnalyzerServices.h"

#include <QDir>
#include <QFileDialog>

#include "diskanalyzer/Analyzer.h"
#include "diskanalyzer/Cache.h"
#include "driveanalysis/DriveAnalysis.h"

namespace gui {

DiskAnalyzerServices DiskAnalyzerServices::Real() {
  // The initialisers are positional and must follow the order of the struct's members.
  // chooseFolder and chooseImportFile have the same type, so exchanging those two would still
  // compile.
  return DiskAnalyzerServices{
      diskanalyzer::GetAvailableDrives,
      WatchSystemDrives,
      [](const std::string& rootPath, int maxDepth, const diskanalyzer::ProgressCallback& progress,
         const diskanalyzer::AnalysisControl& control, diskanalyzer::FileStatistics* statistics) {
        return driveanalysis::AnalyzeDrive(rootPath, maxDepth, progress, control, statistics);
      },
      [](const std::string& drivePath) -> platform::Result<diskanalyzer::SavedAnalysis> {
        auto store = diskanalyzer::AnalysisStore::ForDrive(drivePath);
        // A store that cannot be opened is reported like a failed load, so callers have one error
        // to handle.
        if (!store) return store.error();
        return store.value().Load();
      },
      [](const std::string& drivePath, const diskanalyzer::DirInfo* root,
         const diskanalyzer::FileStatistics& statistics, diskanalyzer::Generation generation) -> platform::MaybeError {
        auto store = diskanalyzer::AnalysisStore::ForDrive(drivePath);
        if (!store) return store.error();
        // The analysis is stamped with the time of saving, which is what the age of a loaded
        // result is later counted from.
        return store.value().Save(root, statistics, std::chrono::system_clock::now(), generation);
      },
      startDetachedProcess,
      [](QWidget* parent) {
        const QString chosen = QFileDialog::getExistingDirectory(parent, "Choose a folder to analyze");
        // A cancelled dialog gives an empty string, which stays empty through the conversion;
        // callers take that as no choice.
        return QDir::toNativeSeparators(chosen).toStdString();
      },
      std::chrono::steady_clock::now,
      platform::GetDriveSpace,
      [](const std::string& drivePath) -> platform::Result<diskanalyzer::CacheData> {
        auto store = diskanalyzer::AnalysisStore::ForDrive(drivePath);
        if (!store) return store.error();
        // Reads the file that the last save replaced, not the current one that Load returns.
        return diskanalyzer::LoadCacheFileOfDrive(store.value().PreviousFile(), drivePath);
      },
      [](QWidget* parent, const QString& title, const QString& suggestedName) {
        const QString chosen =
            QFileDialog::getSaveFileName(parent, title, suggestedName, "CSV files (*.csv);;All files (*)");
        return QDir::toNativeSeparators(chosen).toStdString();
      },
      [](QWidget* parent) {
        const QString chosen = QFileDialog::getOpenFileName(parent, "Open an ncdu or gdu export", QString(),
                                                            "JSON exports (*.json);;All files (*)");
        return QDir::toNativeSeparators(chosen).toStdString();
      },
      diskanalyzer::SaveCsvExport,
      diskanalyzer::SaveCsvTable,
      diskanalyzer::ImportExportFile,
      RemovalServices::Real(),
  };
}

}  // namespace gui
