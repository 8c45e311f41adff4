#include "gui/diskanalyzer/PercentBarDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "gui/diskanalyzer/DirTreeItem.h"

namespace gui {

namespace {
constexpr int kMargin = 4;
}  // namespace

void PercentBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QVariant percentage = index.data(DirTreeItem::kPercentageRole);
  if (!percentage.isValid()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }

  // The cell as the style draws it (background, selection, focus), without its text.
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  cell.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

  const QRect inner = option.rect.adjusted(kMargin, kGap, -kMargin, -kGap);
  const int figureWidth = option.fontMetrics.horizontalAdvance(percentFigureText(100.0)) + kMargin;
  const QRect track(inner.left(), inner.top(), std::max(0, inner.width() - figureWidth), inner.height());
  const double share = std::clamp(percentage.toDouble() / 100, 0.0, 1.0);
  const int filled = static_cast<int>(std::lround(track.width() * share));

  // On a selected row the highlight is the background already. The bar keeps
  // the active colours when the tree has no focus: some styles make the
  // inactive highlight a grey that hardly shows on white.
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  painter->save();
  painter->fillRect(QRect(track.left(), track.top(), filled, track.height()),
                    option.palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Highlight));
  painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter->setFont(option.font);
  painter->drawText(QRect(track.right() + 1, option.rect.top(), inner.right() - track.right(), option.rect.height()),
                    Qt::AlignRight | Qt::AlignVCenter, percentFigureText(percentage.toDouble()));
  painter->restore();
}

}  // namespace gui
