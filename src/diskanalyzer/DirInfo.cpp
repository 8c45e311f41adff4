/*
 * Manages one heap block that holds a small header followed by the child pointers; a null `items_`
 * stands for capacity zero. Each change of capacity goes through `reallocate`, while removal
 * destroys slots in place and lowers the count in the header.
 */
#include "diskanalyzer/DirInfo.h"

#include <new>
#include <utility>
#include <vector>

namespace diskanalyzer {

ChildList::ChildList(ChildList&& other) noexcept : items_(std::exchange(other.items_, nullptr)) {}

ChildList& ChildList::operator=(ChildList&& other) noexcept {
  // Without this check a self-move would clear the very children it is meant to keep.
  if (this != &other) {
    clear();
    shrink_to_fit();
    items_ = std::exchange(other.items_, nullptr);
  }
  return *this;
}

ChildList::~ChildList() {
  clear();
  // `clear` leaves the size at 0, so this reallocates to capacity 0, which frees the block.
  shrink_to_fit();
}

ChildList::value_type& ChildList::push_back(value_type child) {
  const std::size_t count = size();
  // Capacity goes 4, 8, 16 and so on. `child` was taken by value, so moving the block cannot
  // invalidate it.
  if (count == capacity()) reallocate(count == 0 ? 4 : 2 * count);
  value_type* slot = new (items_ + count) value_type(std::move(child));
  ++header()->size;
  return *slot;
}

// The list must not be empty: `back` would index before the first slot.
void ChildList::pop_back() {
  back().reset();
  back().~value_type();
  --header()->size;
}

void ChildList::clear() {
  if (empty()) return;
  // Subtrees are taken apart from a list of their own rather than by each
  // node destroying its children in turn, which would recurse once per level.
  std::vector<value_type> pending;
  for (auto& child : *this) {
    if (child && !child->Children.empty()) pending.push_back(std::move(child));
  }
  while (!pending.empty()) {
    value_type node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->Children) {
      if (child && !child->Children.empty()) pending.push_back(std::move(child));
    }
    // Now only childless nodes are left below `node`, and they go with it.
  }
  // Slots moved from above are null by now, but they are still constructed objects and need their
  // destructors run.
  for (auto& child : *this) child.~value_type();
  header()->size = 0;
}

void ChildList::reserve(std::size_t count) {
  if (count > capacity()) reallocate(count);
}

void ChildList::shrink_to_fit() {
  if (size() < capacity()) reallocate(size());
}

void ChildList::reallocate(std::size_t newCapacity) {
  const std::size_t count = size();
  value_type* items = nullptr;
  if (newCapacity > 0) {
    auto* header = static_cast<Header*>(::operator new(sizeof(Header) + newCapacity * sizeof(value_type)));
    *header = Header{static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(newCapacity)};
    items = reinterpret_cast<value_type*>(header + 1);
    for (std::size_t i = 0; i < count; ++i) {
      new (items + i) value_type(std::move(items_[i]));
      items_[i].~value_type();
    }
  }
  // `header()` is computed from `items_`, so the old block has to go before the pointer is
  // replaced.
  if (items_ != nullptr) ::operator delete(header());
  items_ = items;
}

}  // namespace diskanalyzer
