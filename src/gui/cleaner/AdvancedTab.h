#pragma once

#include <QTabWidget>
#include <QWidget>

namespace gui {

// The "Advanced" page: a centred placeholder label. The tab widget is not used.
QWidget* NewAdvancedTab(QTabWidget* tabWidget);

}  // namespace gui
