#pragma once

#include <QTabWidget>
#include <QWidget>

namespace gui {

// The "Disk Analyzer" page. For now an empty page.
QWidget* NewDiskAnalyzerTab(QTabWidget* tabWidget);

}  // namespace gui
