#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diskanalyzer/AnalysisControl.h"
#include "diskanalyzer/AnalysisExport.h"
#include "diskanalyzer/AnalysisStore.h"
#include "diskanalyzer/DirInfo.h"
#include "diskanalyzer/FileStatistics.h"
#include "diskanalyzer/ImportedAnalysis.h"
#include "diskanalyzer/TreeComparison.h"
#include "gui/diskanalyzer/ChangeColumn.h"
#include "gui/diskanalyzer/DriveWatch.h"
#include "gui/diskanalyzer/FileActions.h"
#include "platform/Drives.h"
#include "platform/Result.h"

class QWidget;

namespace gui {

// Fills `statistics` with what it gathers about files as it walks.
using AnalyzeFunction = std::function<platform::Result<std::unique_ptr<diskanalyzer::DirInfo>>(
    const std::string& rootPath, int maxDepth, const diskanalyzer::ProgressCallback& progress,
    const diskanalyzer::AnalysisControl& control, diskanalyzer::FileStatistics* statistics)>;
using AnalysisLoader = std::function<platform::Result<diskanalyzer::SavedAnalysis>(const std::string& drivePath)>;
using AnalysisSaver =
    std::function<platform::MaybeError(const std::string& drivePath, const diskanalyzer::DirInfo* root,
                                       const diskanalyzer::FileStatistics& statistics, diskanalyzer::Generation)>;

// What the Disk Analyzer page takes from the world outside the window: every
// file it reads or writes, every program and dialog it starts, and the clock.
// Tests replace parts.
struct DiskAnalyzerServices {
  std::function<std::vector<std::string>()> listDrives;  // called on a background task
  DriveWatchFactory watchDrives;
  AnalyzeFunction analyze;      // called on a background task
  AnalysisLoader loadAnalysis;  // called on a background task
  AnalysisSaver saveAnalysis;   // called on a background task
  ProcessLauncher launch;
  // Asks the user for a directory to analyse; empty when none was chosen.
  std::function<std::string(QWidget* parent)> chooseFolder;
  // The time a run's figures and duration are taken from.
  std::function<std::chrono::steady_clock::time_point()> now;
  // The used space of the drive holding a path.
  std::function<platform::Result<platform::DriveSpace>(const std::string& path)> driveSpace;
  // The analysis that the last save of a drive or folder replaced.
  PreviousLoader loadPrevious;  // called on a background task
  // Asks where to save an export, as `title`, proposing `suggestedName`; empty when none was chosen.
  std::function<std::string(QWidget* parent, const QString& title, const QString& suggestedName)> chooseExportFile;
  // Asks for an ncdu or gdu export to open; empty when none was chosen.
  std::function<std::string(QWidget* parent)> chooseImportFile;
  // Writes the tree as CSV, with each directory's change when a comparison is given.
  std::function<platform::MaybeError(const std::string& file, const diskanalyzer::DirInfo& root,
                                     const diskanalyzer::TreeComparison* comparison)>
      writeTreeCsv;  // called on a background task
  // Writes a table as CSV.
  std::function<platform::MaybeError(const std::string& file, const diskanalyzer::CsvRow& header,
                                     const std::vector<diskanalyzer::CsvRow>& rows)>
      writeTableCsv;  // called on a background task
  // Reads an ncdu or gdu export.
  std::function<platform::Result<diskanalyzer::ImportedAnalysis>(const std::string& file)>
      readExport;  // called on a background task
  // Delete's and Move to Recycle Bin's ways to the file system.
  RemovalServices removal;

  // GetAvailableDrives, WatchSystemDrives, AnalyzeDrive, the drive's
  // AnalysisStore (saving at the current time), a detached process start, the
  // system's folder dialog, the steady clock, the system's figures of a
  // drive's space, the previous file of the drive's AnalysisStore, the
  // system's file dialogs, SaveCsvExport, SaveCsvTable, ImportExportFile, and
  // RemovalServices::Real().
  static DiskAnalyzerServices Real();
};

}  // namespace gui
