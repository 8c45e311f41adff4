#include "diskanalyzer/TreemapLayout.h"

#include <algorithm>
#include <cstddef>

namespace diskanalyzer {

namespace {

// One rectangle to place: a child directory, one of the parent's files, or
// the parent's other files.
struct Item {
  const DirInfo* dir;
  double area;
  bool files;
  const TreemapFile* file = nullptr;
  std::int64_t size = 0;
};

// The children of a directory, largest first, with its files and its files
// block (`extras`, largest first) slotted in at their places by size. By
// Size the tree's order is that already; by space on disk the children are
// put in its order here.
class ItemCursor {
 public:
  ItemCursor(const DirInfo& dir, const std::vector<Item>& extras, double scale, TreemapMeasure measure)
      : dir_(dir), extras_(extras), scale_(scale), measure_(measure) {
    if (measure == TreemapMeasure::Size) return;
    for (const auto& child : dir.Children) sorted_.push_back(child.get());
    std::stable_sort(sorted_.begin(), sorted_.end(), [measure](const DirInfo* a, const DirInfo* b) {
      return MeasureOf(*a, measure) > MeasureOf(*b, measure);
    });
  }

  bool done() const { return next_ == dir_.Children.size() && nextExtra_ == extras_.size(); }

  Item peek() const {
    const bool childLeft = next_ < dir_.Children.size();
    const DirInfo* child = childLeft ? (sorted_.empty() ? dir_.Children[next_].get() : sorted_[next_]) : nullptr;
    const std::int64_t childSize = childLeft ? MeasureOf(*child, measure_) : 0;
    const double childArea = static_cast<double>(childSize) * scale_;
    if (nextExtra_ < extras_.size() && (!childLeft || extras_[nextExtra_].area >= childArea)) {
      return extras_[nextExtra_];
    }
    return {child, childArea, false, nullptr, childSize};
  }

  void advance(const Item& taken) {
    if (taken.files || taken.file != nullptr) {
      ++nextExtra_;
    } else {
      ++next_;
    }
  }

 private:
  const DirInfo& dir_;
  const std::vector<Item>& extras_;
  double scale_;
  TreemapMeasure measure_;
  std::vector<const DirInfo*> sorted_;  // by space on disk only
  std::size_t next_ = 0;
  std::size_t nextExtra_ = 0;
};

// The worst aspect ratio of a row of total area `sum` laid along `side`,
// its largest item `largest` and its smallest `smallest`.
double worstRatio(double sum, double largest, double smallest, double side) {
  const double sideSquared = side * side;
  const double sumSquared = sum * sum;
  return std::max(sideSquared * largest / sumSquared, sumSquared / (sideSquared * smallest));
}

// Extensions are listed lower-cased, ASCII letters only.
bool sameExtension(std::string_view name, std::string_view lowered) {
  return std::equal(name.begin(), name.end(), lowered.begin(), lowered.end(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b; });
}

struct Placement {
  Item item;
  TreemapRect rect;
};

class Builder {
 public:
  Builder(const TreemapMetrics& metrics, TreemapMeasure measure, const TreemapFiles* files,
          std::vector<TreemapTile>& tiles)
      : metrics_(metrics), measure_(measure), files_(files), tiles_(tiles) {}

  void addTile(const Item& item, const TreemapRect& rect, std::uint16_t depth) {
    const DirInfo& dir = *item.dir;
    const std::size_t index = tiles_.size();
    tiles_.push_back(TreemapTile{rect, &dir, item.file, item.size, 0, depth, item.files, false});
    // A directory without subdirectories holds its files only when some are known by name.
    const bool holdsOthers = !item.files && item.file == nullptr &&
                             (depth == 0 || !dir.Children.empty() || (knowsFiles() && !files_->In(dir.Path).empty()));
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
    const std::int64_t filesSize =
        std::max<std::int64_t>(0, MeasureOf(dir, measure_) - static_cast<std::int64_t>(childrenSize));
    const double total = childrenSize + static_cast<double>(filesSize);
    if (total <= 0) return;
    const double scale = free.area() / total;
    const double minArea = metrics_.minSide * metrics_.minSide;

    // The files that may have tiles of their own: large enough by area, and
    // together no more than the directory's own files (a list out of step
    // with the tree must not inflate it).
    std::vector<const TreemapFile*> candidates;
    if (knowsFiles()) {
      std::int64_t taken = 0;
      for (const TreemapFile& file : files_->In(dir.Path)) {
        if (static_cast<double>(file.Size) * scale < minArea) break;
        if (taken + file.Size > filesSize) continue;
        taken += file.Size;
        candidates.push_back(&file);
      }
    }
    // A file laid out thinner than the least side goes back into the block,
    // and the rest are laid out again: each round gives back at least one.
    std::vector<Placement> placements;
    for (;;) {
      placements = place(dir, free, candidates, filesSize, scale);
      const auto thin = [this, &placements](const TreemapFile* file) {
        return std::any_of(placements.begin(), placements.end(), [this, file](const Placement& placed) {
          return placed.item.file == file && !wideEnough(placed.rect);
        });
      };
      const auto kept = std::remove_if(candidates.begin(), candidates.end(), thin);
      if (kept == candidates.end()) break;
      candidates.erase(kept, candidates.end());
    }
    for (const Placement& placed : placements) {
      if (wideEnough(placed.rect)) addTile(placed.item, placed.rect, static_cast<std::uint16_t>(depth));
    }
  }

  bool knowsFiles() const { return files_ != nullptr && measure_ == TreemapMeasure::Size; }

  bool wideEnough(const TreemapRect& rect) const {
    return rect.width >= metrics_.minSide && rect.height >= metrics_.minSide;
  }

  // Squarified rows of the directory's children, `files` and the block of
  // the rest of its own files, largest first.
  std::vector<Placement> place(const DirInfo& dir, TreemapRect free, const std::vector<const TreemapFile*>& files,
                               std::int64_t filesSize, double scale) const {
    std::vector<Item> extras;
    std::int64_t rest = filesSize;
    for (const TreemapFile* file : files) {
      extras.push_back({&dir, static_cast<double>(file->Size) * scale, false, file, file->Size});
      rest -= file->Size;
    }
    if (rest > 0) {
      const Item block{&dir, static_cast<double>(rest) * scale, true, nullptr, rest};
      extras.insert(std::upper_bound(extras.begin(), extras.end(), block,
                                     [](const Item& a, const Item& b) { return a.area > b.area; }),
                    block);
    }
    ItemCursor cursor(dir, extras, scale, measure_);
    // Nothing smaller can have both sides wide enough, and everything after it is smaller.
    const double minArea = metrics_.minSide * metrics_.minSide;
    std::vector<Placement> placements;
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
      free = placeRow(row, sum, free, placements);
    }
    return placements;
  }

  // Lays the row along the shorter side of `free`; returns what is left of it.
  static TreemapRect placeRow(const std::vector<Item>& row, double sum, TreemapRect free,
                              std::vector<Placement>& placements) {
    const bool column = free.width >= free.height;
    const double length = column ? free.height : free.width;
    const double thickness = std::min(sum / length, column ? free.width : free.height);
    double offset = 0;
    for (const Item& item : row) {
      const double extent = item.area / thickness;
      const TreemapRect rect = column ? TreemapRect{free.x, free.y + offset, thickness, extent}
                                      : TreemapRect{free.x + offset, free.y, extent, thickness};
      offset += extent;
      placements.push_back({item, rect});
    }
    if (column) return {free.x + thickness, free.y, free.width - thickness, free.height};
    return {free.x, free.y + thickness, free.width, free.height - thickness};
  }

  const TreemapMetrics& metrics_;
  const TreemapMeasure measure_;
  const TreemapFiles* files_;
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

TreemapFiles::TreemapFiles(const std::vector<LargeFile>& files) {
  for (const LargeFile& file : files) {
    const std::size_t separator = file.Path.find_last_of("\\/");
    if (separator == std::string::npos) continue;
    byDirectory_[DirectoryOfPrefix(std::string_view(file.Path).substr(0, separator + 1))].push_back(
        TreemapFile{file.Path, file.Path.substr(separator + 1), file.Size});
  }
  for (auto& [directory, kept] : byDirectory_) {
    std::stable_sort(kept.begin(), kept.end(),
                     [](const TreemapFile& a, const TreemapFile& b) { return a.Size > b.Size; });
  }
}

std::span<const TreemapFile> TreemapFiles::In(const std::string& directory) const {
  const auto found = byDirectory_.find(directory);
  if (found == byDirectory_.end()) return {};
  return found->second;
}

TreemapLayout LayOutTreemap(const DirInfo& top, TreemapRect bounds, const TreemapMetrics& metrics,
                            TreemapMeasure measure, const TreemapFiles* files) {
  TreemapLayout layout;
  if (MeasureOf(top, measure) <= 0 && top.Children.empty()) return layout;
  if (bounds.width < metrics.minSide || bounds.height < metrics.minSide) return layout;
  Builder(metrics, measure, files, layout.tiles)
      .addTile({&top, bounds.area(), false, nullptr, MeasureOf(top, measure)}, bounds, 0);
  return layout;
}

std::vector<double> MarkTypeInTreemap(const TreemapLayout& layout, std::string_view extension,
                                      std::span<const DirectoryShare> directories) {
  std::vector<double> marked(layout.tiles.size(), 0.0);
  std::unordered_map<std::string, std::int64_t> typeBytes;  // by directory path, less the files drawn on their own
  for (const DirectoryShare& share : directories) typeBytes[DirectoryOfPrefix(share.Path)] += share.Size;
  for (std::size_t i = 0; i < layout.tiles.size(); ++i) {
    const TreemapTile& tile = layout.tiles[i];
    if (tile.file == nullptr || !sameExtension(FileTypeTotals::ExtensionOf(tile.file->Name), extension)) continue;
    marked[i] = 1;
    const auto found = typeBytes.find(tile.dir->Path);
    if (found != typeBytes.end()) found->second -= tile.file->Size;
  }
  for (std::size_t i = 0; i < layout.tiles.size(); ++i) {
    const TreemapTile& tile = layout.tiles[i];
    if (!tile.files || tile.size <= 0) continue;
    const auto found = typeBytes.find(tile.dir->Path);
    if (found == typeBytes.end()) continue;
    marked[i] = std::clamp(static_cast<double>(found->second) / static_cast<double>(tile.size), 0.0, 1.0);
  }
  return marked;
}

}  // namespace diskanalyzer
