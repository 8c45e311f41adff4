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
using diskanalyzer::MarkTreemapTiles;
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
// neutral, highlighted rectangles in the full highlight colour.
class TilePalette {
 public:
  explicit TilePalette(const QPalette& palette)
      : background_(palette.color(QPalette::Window)),
        text_(palette.color(QPalette::WindowText)),
        highlight_(palette.color(QPalette::Highlight)),
        highlightedText_(palette.color(QPalette::HighlightedText)),
        directory_(mix(palette.color(QPalette::Base), highlight_, 0.3)),
        files_(mix(palette.color(QPalette::Base), text_, 0.12)) {}

  QColor background() const { return background_; }

  QColor fill(const TreemapTile& tile, bool highlighted) const {
    if (highlighted) return highlight_;
    if (tile.files) return files_;
    return mix(directory_, text_, std::min(0.07 * tile.depth, 0.45));
  }

  // Whichever of the two text colours stands out more on `fill`.
  QColor textOn(const QColor& fill) const {
    auto distance = [&fill](const QColor& color) { return std::abs(qGray(fill.rgb()) - qGray(color.rgb())); };
    return distance(text_) >= distance(highlightedText_) ? text_ : highlightedText_;
  }

 private:
  QColor background_, text_, highlight_, highlightedText_, directory_, files_;
};

// Whole pixels, so that neighbours meet without overlap or seam.
QRect snapped(const TreemapRect& rect) {
  const int left = static_cast<int>(std::lround(rect.x));
  const int top = static_cast<int>(std::lround(rect.y));
  const int right = static_cast<int>(std::lround(rect.x + rect.width));
  const int bottom = static_cast<int>(std::lround(rect.y + rect.height));
  return QRect(left, top, right - left, bottom - top);
}

std::int64_t ownFilesSize(const DirInfo& dir, diskanalyzer::TreemapMeasure measure) {
  std::int64_t children = 0;
  for (const auto& child : dir.Children) children += diskanalyzer::MeasureOf(*child, measure);
  return std::max<std::int64_t>(0, diskanalyzer::MeasureOf(dir, measure) - children);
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

void TreemapWidget::setHighlightedDirectories(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  highlightedPaths_ = std::move(paths);
  // A layout still to be made marks its tiles as it is made.
  if (layoutValid_) highlightedTiles_ = MarkTreemapTiles(layout_, highlightedPaths_);
  imageValid_ = false;
  update();
}

const TreemapLayout& TreemapWidget::layout() {
  if (!layoutValid_) {
    TreemapMetrics metrics;
    metrics.labelHeight = fontMetrics().height() + 2;
    layout_ = dir_ == nullptr
                  ? TreemapLayout{}
                  : LayOutTreemap(*dir_, TreemapRect{0, 0, double(width()), double(height())}, metrics, drawnMeasure());
    highlightedTiles_ = MarkTreemapTiles(layout_, highlightedPaths_);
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
  const auto measure = drawnMeasure();
  const std::int64_t size = tile.files ? ownFilesSize(*tile.dir, measure) : diskanalyzer::MeasureOf(*tile.dir, measure);
  return QString::fromStdString(tile.dir->Path + (tile.files ? " (files)" : "") + "\n" +
                                diskanalyzer::FormatSize(size));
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
    const QColor fill = colours.fill(tile, highlightedTiles_[i]);
    painter.fillRect(area, fill);
    if (!tile.labelled) continue;
    const QString name =
        tile.files ? QStringLiteral("files") : QString::fromStdString(diskanalyzer::GetBaseName(tile.dir->Path));
    const QRect strip(area.left() + kTextMargin, area.top() + 1, area.width() - 2 * kTextMargin, metrics.height());
    painter.setPen(colours.textOn(fill));
    painter.drawText(strip, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(name, Qt::ElideMiddle, strip.width()));
  }
  imageValid_ = true;
}

}  // namespace gui
