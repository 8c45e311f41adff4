#pragma once

#include <QHeaderView>
#include <QMenu>

namespace gui {

// Gives a header a context menu that shows or hides each column but the
// first, one checkable entry per column named by its header text. A hidden
// column stays hidden as long as the header's state is kept (saveState).
void addColumnMenu(QHeaderView* header);

// The menu addColumnMenu shows at that moment, for `header`.
QMenu* newColumnMenu(QHeaderView* header, QWidget* parent);

}  // namespace gui
