#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diskanalyzer/DirInfo.h"
#include "diskanalyzer/FileStatistics.h"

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

// A file the treemap may draw as a tile of its own.
struct TreemapFile {
  std::string Path;
  std::string Name;
  std::int64_t Size = 0;
};

// The files known by name, by the path of the directory that holds them
// (as the tree spells it), largest first. The tree keeps only totals per
// directory; these come from the analysis's largest files, so a file that
// is not among them stays in its directory's "files" block.
class TreemapFiles {
 public:
  TreemapFiles() = default;
  explicit TreemapFiles(const std::vector<LargeFile>& files);

  bool empty() const { return byDirectory_.empty(); }
  std::span<const TreemapFile> In(const std::string& directory) const;

 private:
  std::unordered_map<std::string, std::vector<TreemapFile>> byDirectory_;
};

// One rectangle of the treemap. The tiles come in pre-order: a tile is
// followed by every tile inside it, up to `end`.
struct TreemapTile {
  TreemapRect rect;
  // The directory; for a files block or a file, the directory that holds them.
  const DirInfo* dir = nullptr;
  const TreemapFile* file = nullptr;  // a file drawn on its own, or null
  std::int64_t size = 0;              // the figure its area stands for
  std::uint32_t end = 0;              // one past the last tile inside this one
  std::uint16_t depth = 0;            // 0 for the shown directory, which fills the bounds
  bool files = false;                 // the directory's own files not drawn on their own, one block
  bool labelled = false;              // its name fits: in the strip above its contents, or at its top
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
//
// By Size, each of `files` whose tile would be at least minSide on its
// shorter side gets one beside its directory's children, taken out of the
// "files" block; the rest stay in the block. By space on disk, which the
// files list does not know, the files stay one block.
TreemapLayout LayOutTreemap(const DirInfo& top, TreemapRect bounds, const TreemapMetrics& metrics,
                            TreemapMeasure measure = TreemapMeasure::Size, const TreemapFiles* files = nullptr);

// For each tile, the share of its area that holds files of the type
// `extension` (lower-case, as FileTypeTotals::ExtensionOf and TypeTotal
// give it): 1 for a file of the type, 0 for other files and for
// directories, and for a files block the type's bytes in that directory's
// own files, less those drawn as files of their own, over the block's
// bytes. `directories` gives the type's bytes per directory; a block whose
// directory it does not list has a share of 0.
std::vector<double> MarkTypeInTreemap(const TreemapLayout& layout, std::string_view extension,
                                      std::span<const DirectoryShare> directories);

}  // namespace diskanalyzer
