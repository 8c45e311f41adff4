#pragma once

#include <QStyledItemDelegate>

namespace gui {

// Paints the Percent column as a bar filled in the palette's highlight colour
// in proportion to the row's percentage (DirTreeItem::kPercentageRole), with
// the figure beside it. Rows keep their text bar for copying and screen
// readers; the block characters would draw as a stripe merging across rows.
// A cell without a percentage is painted as usual.
class PercentBarDelegate : public QStyledItemDelegate {
 public:
  // Left blank above and below the bar, so that the bars of neighbouring rows stay apart.
  static constexpr int kGap = 2;

  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace gui
