/*
 * Builds a page with nothing but a centred label; it keeps no state and connects no signals.
 */
#include "gui/cleaner/AdvancedTab.h"

#include <QLabel>
#include <QVBoxLayout>

namespace gui {

QWidget* NewAdvancedTab(QTabWidget* /*tabWidget*/) {
  auto* page = new QWidget();
  auto* layout = new QVBoxLayout();
  page->setLayout(layout);
  auto* label = new QLabel("Not implemented yet");
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  return page;
}

}  // namespace gui
