#include "diskanalyzer/TreemapLayout.h"

#include <algorithm>
#include <cstddef>

namespace diskanalyzer {

namespace {

// One rectangle to place: a child directory or the parent's own files.
struct Item {
  const DirInfo* dir;
  double area;
  bool files;
};

// The children of a directory, largest first, with its own files slotted in
// at their place by size. By Size the tree's order is that already; by space
// on disk the children are put in its order here.
class ItemCursor {
 public:
  ItemCursor(const DirInfo& dir, double filesSize, double scale, TreemapMeasure measure)
      : dir_(dir), filesArea_(filesSize * scale), scale_(scale), measure_(measure) {
    if (measure == TreemapMeasure::Size) return;
    for (const auto& child : dir.Children) sorted_.push_back(child.get());
    std::stable_sort(sorted_.begin(), sorted_.end(), [measure](const DirInfo* a, const DirInfo* b) {
      return MeasureOf(*a, measure) > MeasureOf(*b, measure);
    });
  }

  bool done() const { return next_ == dir_.Children.size() && filesTaken_; }

  Item peek() const {
    const bool childLeft = next_ < dir_.Children.size();
    const DirInfo* child = childLeft ? (sorted_.empty() ? dir_.Children[next_].get() : sorted_[next_]) : nullptr;
    const double childArea = childLeft ? static_cast<double>(MeasureOf(*child, measure_)) * scale_ : 0;
    if (!filesTaken_ && (!childLeft || filesArea_ >= childArea)) return {&dir_, filesArea_, true};
    return {child, childArea, false};
  }

  void advance(const Item& taken) {
    if (taken.files) {
      filesTaken_ = true;
    } else {
      ++next_;
    }
  }

 private:
  const DirInfo& dir_;
  double filesArea_;
  double scale_;
  TreemapMeasure measure_;
  std::vector<const DirInfo*> sorted_;  // by space on disk only
  std::size_t next_ = 0;
  bool filesTaken_ = filesArea_ <= 0;
};

// The worst aspect ratio of a row of total area `sum` laid along `side`,
// its largest item `largest` and its smallest `smallest`.
double worstRatio(double sum, double largest, double smallest, double side) {
  const double sideSquared = side * side;
  const double sumSquared = sum * sum;
  return std::max(sideSquared * largest / sumSquared, sumSquared / (sideSquared * smallest));
}

class Builder {
 public:
  Builder(const TreemapMetrics& metrics, TreemapMeasure measure, std::vector<TreemapTile>& tiles)
      : metrics_(metrics), measure_(measure), tiles_(tiles) {}

  void addTile(const DirInfo& dir, const TreemapRect& rect, std::uint16_t depth, bool files) {
    const std::size_t index = tiles_.size();
    tiles_.push_back(TreemapTile{rect, &dir, 0, depth, files, false});
    const bool holdsOthers = !files && (depth == 0 || !dir.Children.empty());
    const bool wide = rect.width >= metrics_.minLabelWidth && metrics_.labelHeight > 0;
    if (holdsOthers) {
      // The top directory's name is shown elsewhere; others get a strip above their contents.
      const bool strip = depth > 0 && wide && rect.height >= 3 * metrics_.labelHeight;
      tiles_[index].labelled = strip;
      const double top = metrics_.padding + (strip ? metrics_.labelHeight : 0);
      const TreemapRect inner{rect.x + metrics_.padding, rect.y + top, rect.width - 2 * metrics_.padding,
                              rect.height - top - metrics_.padding};
      if (inner.width >= metrics_.minSide && inner.height >= metrics_.minSide) layOutContents(dir, inner, depth + 1);
    } else {
      tiles_[index].labelled = wide && rect.height >= metrics_.labelHeight;
    }
    tiles_[index].end = static_cast<std::uint32_t>(tiles_.size());
  }

 private:
  void layOutContents(const DirInfo& dir, TreemapRect free, int depth) {
    double childrenSize = 0;
    for (const auto& child : dir.Children) childrenSize += static_cast<double>(MeasureOf(*child, measure_));
    const double filesSize = std::max(0.0, static_cast<double>(MeasureOf(dir, measure_)) - childrenSize);
    const double total = childrenSize + filesSize;
    if (total <= 0) return;
    ItemCursor cursor(dir, filesSize, free.area() / total, measure_);
    // Nothing smaller can have both sides wide enough, and everything after it is smaller.
    const double minArea = metrics_.minSide * metrics_.minSide;
    std::vector<Item> row;
    while (!cursor.done() && cursor.peek().area >= minArea) {
      const double side = std::min(free.width, free.height);
      row.assign(1, cursor.peek());
      cursor.advance(row.front());
      double sum = row.front().area;
      while (!cursor.done()) {
        const Item next = cursor.peek();
        if (next.area < minArea) break;
        if (worstRatio(sum + next.area, row.front().area, next.area, side) >
            worstRatio(sum, row.front().area, row.back().area, side)) {
          break;
        }
        row.push_back(next);
        cursor.advance(next);
        sum += next.area;
      }
      free = placeRow(row, sum, free, depth);
    }
  }

  // Lays the row along the shorter side of `free`; returns what is left of it.
  TreemapRect placeRow(const std::vector<Item>& row, double sum, TreemapRect free, int depth) {
    const bool column = free.width >= free.height;
    const double length = column ? free.height : free.width;
    const double thickness = std::min(sum / length, column ? free.width : free.height);
    double offset = 0;
    for (const Item& item : row) {
      const double extent = item.area / thickness;
      const TreemapRect rect = column ? TreemapRect{free.x, free.y + offset, thickness, extent}
                                      : TreemapRect{free.x + offset, free.y, extent, thickness};
      offset += extent;
      if (rect.width >= metrics_.minSide && rect.height >= metrics_.minSide) {
        addTile(*item.dir, rect, static_cast<std::uint16_t>(depth), item.files);
      }
    }
    if (column) return {free.x + thickness, free.y, free.width - thickness, free.height};
    return {free.x, free.y + thickness, free.width, free.height - thickness};
  }

  const TreemapMetrics& metrics_;
  const TreemapMeasure measure_;
  std::vector<TreemapTile>& tiles_;
};

}  // namespace

int TreemapLayout::tileAt(double x, double y) const {
  if (tiles.empty() || !tiles.front().rect.contains(x, y)) return -1;
  std::size_t found = 0;
  std::size_t next = 1;
  while (next < tiles[found].end) {
    if (tiles[next].rect.contains(x, y)) {
      found = next;
      ++next;
    } else {
      next = tiles[next].end;
    }
  }
  return static_cast<int>(found);
}

std::int64_t MeasureOf(const DirInfo& dir, TreemapMeasure measure) {
  if (measure == TreemapMeasure::Size) return dir.Size;
  return std::max<std::int64_t>(0, dir.OnDisk);
}

TreemapLayout LayOutTreemap(const DirInfo& top, TreemapRect bounds, const TreemapMetrics& metrics,
                            TreemapMeasure measure) {
  TreemapLayout layout;
  if (MeasureOf(top, measure) <= 0 && top.Children.empty()) return layout;
  if (bounds.width < metrics.minSide || bounds.height < metrics.minSide) return layout;
  Builder(metrics, measure, layout.tiles).addTile(top, bounds, 0, false);
  return layout;
}

std::vector<bool> MarkTreemapTiles(const TreemapLayout& layout, const std::vector<std::string>& paths) {
  std::vector<bool> marked(layout.tiles.size(), false);
  if (paths.empty()) return marked;
  auto listed = [&paths](const std::string& path) { return std::binary_search(paths.begin(), paths.end(), path); };
  // Whether a listed path lies below `prefix`, which ends in a separator.
  auto holds = [&paths](const std::string& prefix) {
    const auto it = std::lower_bound(paths.begin(), paths.end(), prefix);
    return it != paths.end() && it->starts_with(prefix);
  };
  for (std::size_t i = 0; i < layout.tiles.size(); ++i) {
    const TreemapTile& tile = layout.tiles[i];
    const std::string& path = tile.dir->Path;
    if (listed(path)) {
      marked[i] = true;
    } else if (!tile.files && !path.empty()) {
      const char last = path.back();
      marked[i] = last == '\\' || last == '/' ? holds(path) : holds(path + '\\') || holds(path + '/');
    }
  }
  return marked;
}

}  // namespace diskanalyzer
