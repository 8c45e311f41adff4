#pragma once

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "diskanalyzer/DirInfo.h"
#include "diskanalyzer/TreemapLayout.h"

namespace gui {

// A treemap of one directory: each directory below it a rectangle whose area
// is its size, nested while the rectangles stay at least a few pixels wide;
// the large files known by name each a rectangle of their own, and each
// directory's other files one block labelled "files". The layout is made
// once per directory and widget size and drawn once into an image, which a
// plain repaint only copies; so a repaint costs the same for any tree.
class TreemapWidget : public QWidget {
  Q_OBJECT

 public:
  explicit TreemapWidget(QWidget* parent = nullptr);

  // The directory shown; null shows nothing. The widget keeps the pointer:
  // whoever shows a tree sets another directory, or null, before letting it go.
  void setDirectory(const diskanalyzer::DirInfo* dir);
  const diskanalyzer::DirInfo* directory() const { return dir_; }

  // What the areas follow: Size (the default) or the space on disk, which a
  // tree that does not know it draws by Size all the same.
  void setMeasure(diskanalyzer::TreemapMeasure measure);
  diskanalyzer::TreemapMeasure measure() const { return measure_; }

  // The files that may get rectangles of their own (see LayOutTreemap).
  void setFiles(diskanalyzer::TreemapFiles files);

  // One type of file marked in the highlight colour: its files, and of each
  // files block the share its directory's bytes of the type take (see
  // MarkTypeInTreemap). Kept across directories; nullopt clears it.
  struct MarkedType {
    std::string extension;
    std::vector<diskanalyzer::DirectoryShare> directories;
  };
  void setMarkedType(std::optional<MarkedType> type);
  const std::optional<MarkedType>& markedType() const { return markedType_; }

  // The directory whose rectangle is outlined (the tree's current row): where
  // it is too small to be drawn, the innermost drawn one that holds it.
  // Setting the directory shown clears it.
  void setSelectedDirectory(const diskanalyzer::DirInfo* dir);
  // The tile outlined, or -1.
  int outlinedTile();

  // The layout at the widget's present size, made now if the directory or
  // the size changed since the last one.
  const diskanalyzer::TreemapLayout& layout();

  // The path and size shown while the mouse rests on a rectangle; null
  // before the first. The toolkit's own tooltip may land over the cursor
  // when it is flipped above it near the screen's bottom, where a treemap
  // usually is, and a click then goes to the tooltip and is lost. This one
  // never covers the cursor and lets every click through.
  QLabel* tip() const { return tip_; }

 signals:
  // A click: the directory of the rectangle under the cursor (for a files
  // block, the directory that holds them).
  void directoryClicked(const diskanalyzer::DirInfo* dir);
  // A double-click, likewise.
  void directoryActivated(const diskanalyzer::DirInfo* dir);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // "PATH\nSIZE" for the rectangle under the point, the files block's path
  // followed by " (files)", a file's its own; empty where there is none.
  QString toolTipAt(QPoint position);
  const diskanalyzer::DirInfo* dirAt(QPoint position);
  void forgetLayout();
  void showTip(const QString& text, QPoint globalPosition);
  void hideTip();
  void renderImage();
  void markTiles();

  // The measure the shown directory is drawn by.
  diskanalyzer::TreemapMeasure drawnMeasure() const;

  const diskanalyzer::DirInfo* dir_ = nullptr;
  diskanalyzer::TreemapMeasure measure_ = diskanalyzer::TreemapMeasure::Size;
  diskanalyzer::TreemapFiles files_;
  std::optional<MarkedType> markedType_;
  const diskanalyzer::DirInfo* selected_ = nullptr;
  diskanalyzer::TreemapLayout layout_;
  std::vector<double> markedShares_;  // per tile
  bool layoutValid_ = false;
  bool imageValid_ = false;
  QImage image_;
  QPointer<QLabel> tip_;
  QPoint tipCursor_;  // global, where the mouse rested when the tip came
};

// Where a tip of `tip` size goes for the cursor at `cursor` on `screen`:
// below and right of the cursor where it fits, else above or left of it, and
// always clear of the square of side 2 * `clearance` around the cursor.
QRect placeTip(QPoint cursor, QSize tip, const QRect& screen, int clearance);

}  // namespace gui
