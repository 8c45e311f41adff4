#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diskanalyzer/DirInfo.h"

namespace diskanalyzer {

// An axis-aligned rectangle in pixels, corners at fractions of a pixel.
struct TreemapRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double area() const { return width * height; }
  // Right and bottom edges excluded, so that neighbours never both hold a point.
  bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// What decides how deep a treemap goes and where names fit, in pixels.
struct TreemapMetrics {
  // A rectangle narrower or lower than this is not drawn: its area is left
  // to its parent. It bounds the work by the pixels, not by the tree.
  double minSide = 4;
  // Between a directory's edge and the rectangles inside it: the nesting shows.
  double padding = 2;
  // The strip above a directory's contents that holds its name; 0 for no names.
  double labelHeight = 0;
  // Narrower rectangles carry no name.
  double minLabelWidth = 40;
};

// One rectangle of the treemap. The tiles come in pre-order: a tile is
// followed by every tile inside it, up to `end`.
struct TreemapTile {
  TreemapRect rect;
  // The directory; for a files block, the directory whose own files it stands for.
  const DirInfo* dir = nullptr;
  std::uint32_t end = 0;    // one past the last tile inside this one
  std::uint16_t depth = 0;  // 0 for the shown directory, which fills the bounds
  bool files = false;       // the directory's own files (its Size less its children's), one block
  bool labelled = false;    // its name fits: in the strip above its contents, or at its top
};

// Which of a directory's figures its area follows.
enum class TreemapMeasure { Size, OnDisk };

// The figure of a directory a treemap drawn by `measure` gives it: its
// Size, or its space on disk (0 where unknown).
std::int64_t MeasureOf(const DirInfo& dir, TreemapMeasure measure);

struct TreemapLayout {
  std::vector<TreemapTile> tiles;  // empty when there is nothing to show

  // The innermost tile that holds the point, or -1.
  int tileAt(double x, double y) const;
};

// Lays out `top` and what lies below it in `bounds`, squarified (rectangles
// as close to square as the order allows): each directory's children and its
// own files share the area inside it in proportion to their figures of
// `measure`. By Size, children must come largest first, as a shown tree's
// do; by space on disk they are put in that order for the layout. The walk
// stops at the first one too small to be drawn. A directory whose figure is
// less than its children's together is taken to be as large as they are; by
// space on disk, the "files" block also holds the directory's own space and
// that of subdirectories the tree does not keep.
TreemapLayout LayOutTreemap(const DirInfo& top, TreemapRect bounds, const TreemapMetrics& metrics,
                            TreemapMeasure measure = TreemapMeasure::Size);

// For each tile, whether its directory is one of `paths` or holds one of them
// (a path that begins with its path and a separator). `paths` must be sorted.
// A files block is marked when its directory is one of the paths.
std::vector<bool> MarkTreemapTiles(const TreemapLayout& layout, const std::vector<std::string>& paths);

}  // namespace diskanalyzer
