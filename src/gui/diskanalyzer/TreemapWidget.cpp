#include "gui/diskanalyzer/TreemapWidget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "diskanalyzer/AnalysisText.h"
#include "diskanalyzer/Analyzer.h"
#include "gui/diskanalyzer/DirTreeItem.h"

namespace gui {

using diskanalyzer::LayOutTreemap;
using diskanalyzer::TreemapLayout;
using diskanalyzer::TreemapMetrics;
using diskanalyzer::TreemapRect;
using diskanalyzer::TreemapTile;

using diskanalyzer::DirInfo;

namespace {

constexpr int kTextMargin = 3;

QColor mix(const QColor& from, const QColor& to, double share) {
  auto channel = [share](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
  return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

// The colours of one rendering, all taken from the palette so that the map
// reads in light and dark themes alike: directories tinted with the
// highlight colour and a little nearer the text colour at each level, files
// neutral (a file of its own a shade darker than a block), marked parts in
// the full highlight colour.
class TilePalette {
 public:
  explicit TilePalette(const QPalette& palette)
      : background_(palette.color(QPalette::Window)),
        text_(palette.color(QPalette::WindowText)),
        highlight_(palette.color(QPalette::Highlight)),
        highlightedText_(palette.color(QPalette::HighlightedText)),
        directory_(mix(palette.color(QPalette::Base), highlight_, 0.3)),
        files_(mix(palette.color(QPalette::Base), text_, 0.12)),
        file_(mix(palette.color(QPalette::Base), text_, 0.22)) {}

  QColor background() const { return background_; }
  QColor highlight() const { return highlight_; }
  QColor outline() const { return text_; }

  QColor fill(const TreemapTile& tile) const {
    if (tile.file != nullptr) return file_;
    if (tile.files) return files_;
    return mix(directory_, text_, std::min(0.07 * tile.depth, 0.45));
  }

  // Whichever of the two text colours stands out more on `fill`.
  QColor textOn(const QColor& fill) const {
    auto distance = [&fill](const QColor& color) { return std::abs(qGray(fill.rgb()) - qGray(color.rgb())); };
    return distance(text_) >= distance(highlightedText_) ? text_ : highlightedText_;
  }

 private:
  QColor background_, text_, highlight_, highlightedText_, directory_, files_, file_;
};

// Whole pixels, so that neighbours meet without overlap or seam.
QRect snapped(const TreemapRect& rect) {
  const int left = static_cast<int>(std::lround(rect.x));
  const int top = static_cast<int>(std::lround(rect.y));
  const int right = static_cast<int>(std::lround(rect.x + rect.width));
  const int bottom = static_cast<int>(std::lround(rect.y + rect.height));
  return QRect(left, top, right - left, bottom - top);
}

// The name a tile carries.
QString nameOf(const TreemapTile& tile) {
  if (tile.file != nullptr) return QString::fromStdString(tile.file->Name);
  if (tile.files) return QStringLiteral("files");
  return QString::fromStdString(diskanalyzer::GetBaseName(tile.dir->Path));
}

}  // namespace

TreemapWidget::TreemapWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(40, 40);
  // The tip goes as soon as the mouse moves on.
  setMouseTracking(true);
}

void TreemapWidget::setDirectory(const DirInfo* dir) {
  dir_ = dir;
  // It may point into a tree about to go; the tree's next current row sets another.
  selected_ = nullptr;
  forgetLayout();
}

void TreemapWidget::setMeasure(diskanalyzer::TreemapMeasure measure) {
  if (measure == measure_) return;
  measure_ = measure;
  forgetLayout();
}

diskanalyzer::TreemapMeasure TreemapWidget::drawnMeasure() const {
  if (dir_ != nullptr && dir_->OnDisk == diskanalyzer::kOnDiskUnknown) return diskanalyzer::TreemapMeasure::Size;
  return measure_;
}

void TreemapWidget::setFiles(diskanalyzer::TreemapFiles files) {
  files_ = std::move(files);
  forgetLayout();
}

void TreemapWidget::setMarkedType(std::optional<MarkedType> type) {
  markedType_ = std::move(type);
  // A layout still to be made marks its tiles as it is made.
  if (layoutValid_) markTiles();
  imageValid_ = false;
  update();
}

void TreemapWidget::markTiles() {
  markedShares_ = markedType_
                      ? diskanalyzer::MarkTypeInTreemap(layout_, markedType_->extension, markedType_->directories)
                      : std::vector<double>(layout_.tiles.size(), 0.0);
}

void TreemapWidget::setSelectedDirectory(const DirInfo* dir) {
  if (dir == selected_) return;
  selected_ = dir;
  // The outline is drawn over the image, which stays as it is.
  update();
}

int TreemapWidget::outlinedTile() {
  const auto& tiles = layout().tiles;
  if (selected_ == nullptr || tiles.empty()) return -1;
  std::vector<const DirInfo*> chain;  // the selected directory and those holding it
  for (const DirInfo* dir = selected_; dir != nullptr; dir = dir->Parent) chain.push_back(dir);
  auto inChain = [&chain](const TreemapTile& tile) {
    return !tile.files && tile.file == nullptr && std::find(chain.begin(), chain.end(), tile.dir) != chain.end();
  };
  if (!inChain(tiles.front())) return -1;
  // Down the tiles that hold it, skipping every other tile's contents.
  std::size_t found = 0;
  for (std::size_t next = 1; next < tiles[found].end;) {
    if (inChain(tiles[next])) {
      found = next++;
    } else {
      next = tiles[next].end;
    }
  }
  return static_cast<int>(found);
}

const TreemapLayout& TreemapWidget::layout() {
  if (!layoutValid_) {
    TreemapMetrics metrics;
    metrics.labelHeight = fontMetrics().height() + 2;
    layout_ = dir_ == nullptr ? TreemapLayout{}
                              : LayOutTreemap(*dir_, TreemapRect{0, 0, double(width()), double(height())}, metrics,
                                              drawnMeasure(), &files_);
    markTiles();
    layoutValid_ = true;
  }
  return layout_;
}

void TreemapWidget::forgetLayout() {
  layoutValid_ = false;
  imageValid_ = false;
  update();
}

QString TreemapWidget::toolTipAt(QPoint position) {
  const int index = layout().tileAt(position.x(), position.y());
  if (index < 0) return {};
  const TreemapTile& tile = layout_.tiles[static_cast<std::size_t>(index)];
  const std::string path = tile.file != nullptr ? tile.file->Path : tile.dir->Path + (tile.files ? " (files)" : "");
  return QString::fromStdString(path + "\n" + diskanalyzer::FormatSize(tile.size));
}

const DirInfo* TreemapWidget::dirAt(QPoint position) {
  const int index = layout().tileAt(position.x(), position.y());
  return index < 0 ? nullptr : layout_.tiles[static_cast<std::size_t>(index)].dir;
}

QRect placeTip(QPoint cursor, QSize tip, const QRect& screen, int clearance) {
  int x = cursor.x() + clearance;
  if (x + tip.width() > screen.right() + 1) x = cursor.x() - clearance - tip.width();
  int y = cursor.y() + clearance;
  if (y + tip.height() > screen.bottom() + 1) y = cursor.y() - clearance - tip.height();
  return QRect(QPoint(std::max(x, screen.left()), std::max(y, screen.top())), tip);
}

void TreemapWidget::showTip(const QString& text, QPoint globalPosition) {
  if (!tip_) {
    tip_ = new QLabel(
        this, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    tip_->setAttribute(Qt::WA_TransparentForMouseEvents);
    tip_->setForegroundRole(QPalette::ToolTipText);
    tip_->setBackgroundRole(QPalette::ToolTipBase);
    tip_->setAutoFillBackground(true);
    tip_->setFrameStyle(QFrame::Box | QFrame::Plain);
    tip_->setMargin(style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, this) + 2);
    tip_->setTextFormat(Qt::PlainText);
  }
  tipCursor_ = globalPosition;
  tip_->setText(text);
  tip_->adjustSize();
  const QScreen* screen = this->screen();
  const QRect available = screen != nullptr ? screen->geometry() : QRect(-32768, -32768, 65536, 65536);
  // A cursor is drawn at most about this big; the tip stays clear of all of it.
  const int clearance = 2 * style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  tip_->setGeometry(placeTip(globalPosition, tip_->size(), available, clearance));
  tip_->show();
}

void TreemapWidget::hideTip() {
  if (tip_) tip_->hide();
}

bool TreemapWidget::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString text = toolTipAt(help->pos());
    if (text.isEmpty()) {
      hideTip();
      event->ignore();
    } else {
      showTip(text, help->globalPos());
    }
    return true;
  }
  return QWidget::event(event);
}

void TreemapWidget::mousePressEvent(QMouseEvent* event) {
  hideTip();
  QWidget::mousePressEvent(event);
}

void TreemapWidget::mouseMoveEvent(QMouseEvent* event) {
  // It comes back when the mouse rests again. Showing a window makes the
  // toolkit send a move to where the mouse already is: that one keeps it.
  if (event->globalPosition().toPoint() != tipCursor_) hideTip();
  QWidget::mouseMoveEvent(event);
}

void TreemapWidget::leaveEvent(QEvent* event) {
  hideTip();
  QWidget::leaveEvent(event);
}

void TreemapWidget::hideEvent(QHideEvent* event) {
  hideTip();
  QWidget::hideEvent(event);
}

void TreemapWidget::resizeEvent(QResizeEvent* event) {
  forgetLayout();
  QWidget::resizeEvent(event);
}

void TreemapWidget::changeEvent(QEvent* event) {
  // Names take the font's height; colours come from the palette.
  if (event->type() == QEvent::FontChange) forgetLayout();
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    imageValid_ = false;
    update();
  }
  QWidget::changeEvent(event);
}

void TreemapWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (const DirInfo* dir = dirAt(event->position().toPoint())) emit directoryClicked(dir);
}

void TreemapWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (const DirInfo* dir = dirAt(event->position().toPoint())) emit directoryActivated(dir);
}

void TreemapWidget::paintEvent(QPaintEvent* /*event*/) {
  if (!imageValid_) renderImage();
  QPainter painter(this);
  painter.drawImage(0, 0, image_);
  const int outlined = outlinedTile();
  if (outlined < 0) return;
  // Two pixels inside the rectangle's edge, in the text colour, which stands
  // out from every fill.
  const QRect area = snapped(layout_.tiles[static_cast<std::size_t>(outlined)].rect).adjusted(0, 0, -1, -1);
  painter.setPen(QPen(TilePalette(palette()).outline(), 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(area.adjusted(1, 1, -1, -1));
}

void TreemapWidget::renderImage() {
  const TreemapLayout& tiles = layout();
  const qreal ratio = devicePixelRatioF();
  if (image_.size() != size() * ratio) {
    image_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(ratio);
  }
  const TilePalette colours(palette());
  image_.fill(colours.background());
  QPainter painter(&image_);
  painter.setFont(font());
  const QFontMetrics metrics = fontMetrics();
  for (std::size_t i = 0; i < tiles.tiles.size(); ++i) {
    const TreemapTile& tile = tiles.tiles[i];
    // A pixel of the parent's colour stays to the right and below: siblings keep a seam.
    const QRect area = tile.depth == 0 ? snapped(tile.rect) : snapped(tile.rect).adjusted(0, 0, -1, -1);
    const double marked = markedShares_[i];
    const QColor fill = marked >= 1 ? colours.highlight() : colours.fill(tile);
    painter.fillRect(area, fill);
    if (marked > 0 && marked < 1) {
      // The marked share of the area, as a band along the bottom.
      const int height = std::max(1, static_cast<int>(std::lround(area.height() * marked)));
      painter.fillRect(QRect(area.left(), area.bottom() + 1 - height, area.width(), height), colours.highlight());
    }
    if (!tile.labelled) continue;
    const QString name = nameOf(tile);
    const QRect strip(area.left() + kTextMargin, area.top() + 1, area.width() - 2 * kTextMargin, metrics.height());
    painter.setPen(colours.textOn(fill));
    painter.drawText(strip, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(name, Qt::ElideMiddle, strip.width()));
  }
  imageValid_ = true;
}

}  // namespace gui
