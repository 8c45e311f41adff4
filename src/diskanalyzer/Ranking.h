#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace diskanalyzer {

// The largest items offered to it, at most `capacity` of them, whatever the
// number offered: memory does not grow with what is offered. Larger comes
// first, and of equal sizes the smaller path, so the result does not depend
// on the order of the offers. `Item` has a string `Path` and an integer `Size`.
template <typename Item>
class Ranking {
 public:
  explicit Ranking(std::size_t capacity) : capacity_(capacity) {}

  // False when an item of path `prefix + name` and size `size` would not make
  // the cut, so that the caller builds its path only when it might. Compared
  // piecewise so that a tie that loses builds nothing.
  bool Admits(std::string_view prefix, std::string_view name, std::int64_t size) const {
    if (capacity_ == 0) return false;
    if (items_.size() < capacity_) return true;
    const Item& last = items_.front();
    if (size != last.Size) return size > last.Size;
    const std::string_view lastPath = last.Path;
    const std::string_view lastStart = lastPath.substr(0, std::min(lastPath.size(), prefix.size()));
    if (prefix != lastStart) return prefix < lastStart;
    return name < lastPath.substr(lastStart.size());
  }

  void Offer(Item item) {
    if (capacity_ == 0) return;
    if (items_.size() == capacity_) {
      if (!ranksBefore(item, items_.front())) return;
      std::pop_heap(items_.begin(), items_.end(), ranksBefore);
      items_.back() = std::move(item);
    } else {
      items_.push_back(std::move(item));
    }
    std::push_heap(items_.begin(), items_.end(), ranksBefore);
  }

  // Takes in the items another ranking kept, as if they had been offered here.
  void Merge(Ranking&& other) {
    for (auto& item : other.items_) Offer(std::move(item));
    other.items_.clear();
  }

  void Clear() { items_.clear(); }
  std::size_t Capacity() const { return capacity_; }
  std::size_t Size() const { return items_.size(); }
  // Largest first, ties by path.
  std::vector<Item> Sorted() const {
    std::vector<Item> items = items_;
    std::sort(items.begin(), items.end(), ranksBefore);
    return items;
  }

 private:
  // True when `a` comes before `b` largest first. As a heap's order, it puts
  // the item that ranks last in front.
  static bool ranksBefore(const Item& a, const Item& b) { return a.Size != b.Size ? a.Size > b.Size : a.Path < b.Path; }

  std::size_t capacity_;
  std::vector<Item> items_;  // a heap whose first item ranks last
};

}  // namespace diskanalyzer
