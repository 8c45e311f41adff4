#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace diskanalyzer {

// Whether the path `prefix + name` sorts before `path`, compared piecewise
// so that the joined path need not be built.
inline bool JoinedPathBefore(std::string_view prefix, std::string_view name, std::string_view path) {
  const std::string_view pathStart = path.substr(0, std::min(path.size(), prefix.size()));
  if (prefix != pathStart) return prefix < pathStart;
  return name < path.substr(pathStart.size());
}

// Orders items of equal size by their string `Path`.
struct ByPath {
  template <typename Item>
  bool operator()(const Item& a, const Item& b) const {
    return a.Path < b.Path;
  }
};

// The largest items offered to it, at most `capacity` of them, whatever the
// number offered: memory does not grow with what is offered. Larger comes
// first, and of equal sizes the one `PathLess` puts first (by default the
// smaller `Path`), so the result does not depend on the order of the offers.
// `Item` has an integer `Size`.
template <typename Item, typename PathLess = ByPath>
class Ranking {
 public:
  explicit Ranking(std::size_t capacity) : capacity_(capacity) {}

  // False when an item of path `prefix + name` and size `size` would not make
  // the cut, so that the caller builds its path only when it might. Compared
  // piecewise so that a tie that loses builds nothing.
  bool Admits(std::string_view prefix, std::string_view name, std::int64_t size) const {
    if (capacity_ == 0) return false;
    const Item* last = Last();
    if (last == nullptr) return true;
    if (size != last->Size) return size > last->Size;
    return JoinedPathBefore(prefix, name, last->Path);
  }

  // True when the item is kept.
  bool Offer(Item item) {
    if (capacity_ == 0) return false;
    const auto before = [this](const Item& a, const Item& b) { return ranksBefore(pathLess_, a, b); };
    if (items_.size() == capacity_) {
      if (!before(item, items_.front())) return false;
      std::pop_heap(items_.begin(), items_.end(), before);
      items_.back() = std::move(item);
    } else {
      items_.push_back(std::move(item));
    }
    std::push_heap(items_.begin(), items_.end(), before);
    return true;
  }

  // Takes in the items another ranking kept, as if they had been offered here.
  void Merge(Ranking&& other) {
    for (auto& item : other.items_) Offer(std::move(item));
    other.items_.clear();
  }

  void Clear() { items_.clear(); }
  std::size_t Capacity() const { return capacity_; }
  std::size_t Size() const { return items_.size(); }
  // The item that ranks last once the ranking is full, which a new one must
  // beat; null before.
  const Item* Last() const { return capacity_ > 0 && items_.size() == capacity_ ? &items_.front() : nullptr; }
  // In no particular order.
  const std::vector<Item>& Items() const { return items_; }
  // Largest first, ties by path.
  std::vector<Item> Sorted() const {
    std::vector<Item> items = items_;
    std::sort(items.begin(), items.end(),
              [this](const Item& a, const Item& b) { return ranksBefore(pathLess_, a, b); });
    return items;
  }

 private:
  // True when `a` comes before `b` largest first. As a heap's order, it puts
  // the item that ranks last in front.
  template <typename Less>
  static bool ranksBefore(Less& pathLess, const Item& a, const Item& b) {
    return a.Size != b.Size ? a.Size > b.Size : pathLess(a, b);
  }

  std::size_t capacity_;
  std::vector<Item> items_;  // a heap whose first item ranks last
  PathLess pathLess_;
};

}  // namespace diskanalyzer
