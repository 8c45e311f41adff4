/*
 * Builds a checkable menu from a header's sections and opens it where the user asks for the
 * header's context menu. The menu is made anew for each request, so its ticks follow the header's
 * present state.
 */
#include "gui/diskanalyzer/HeaderColumnMenu.h"

#include <QAbstractItemModel>

namespace gui {

QMenu* newColumnMenu(QHeaderView* header, QWidget* parent) {
  auto* menu = new QMenu(parent);
  const QAbstractItemModel* model = header->model();
  for (int column = 1; model != nullptr && column < header->count(); ++column) {
    QAction* action = menu->addAction(model->headerData(column, header->orientation()).toString());
    action->setCheckable(true);
    // Set before the connection below, so that filling in the tick does not call the handler.
    action->setChecked(!header->isSectionHidden(column));
    QObject::connect(action, &QAction::toggled, header,
                     [header, column](bool shown) { header->setSectionHidden(column, !shown); });
  }
  return menu;
}

void addColumnMenu(QHeaderView* header) {
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(header, &QWidget::customContextMenuRequested, header, [header](const QPoint& position) {
    QMenu* menu = newColumnMenu(header, header);
    // Closing deletes the menu; otherwise each request would leave one more child on the header.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(header->viewport()->mapToGlobal(position));
  });
}

}  // namespace gui
