#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace diskanalyzer {

struct DirInfo;

// The owned children of a node, used like a std::vector of
// std::unique_ptr<DirInfo>: iterate it, index it, sort it in place (the
// iterators are plain pointers), push_back and pop_back. It takes one pointer
// in the node, which keeps a node of a million-directory tree small, and it
// destroys a subtree of any depth without recursion.
class ChildList {
 public:
  using value_type = std::unique_ptr<DirInfo>;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  ChildList() = default;
  ChildList(ChildList&& other) noexcept;
  ChildList& operator=(ChildList&& other) noexcept;
  ~ChildList();

  iterator begin() { return items_; }
  iterator end() { return items_ + size(); }
  const_iterator begin() const { return items_; }
  const_iterator end() const { return items_ + size(); }

  std::size_t size() const { return items_ == nullptr ? 0 : header()->size; }
  std::size_t capacity() const { return items_ == nullptr ? 0 : header()->capacity; }
  bool empty() const { return size() == 0; }

  value_type& operator[](std::size_t index) { return items_[index]; }
  const value_type& operator[](std::size_t index) const { return items_[index]; }
  value_type& front() { return items_[0]; }
  const value_type& front() const { return items_[0]; }
  value_type& back() { return items_[size() - 1]; }
  const value_type& back() const { return items_[size() - 1]; }

  value_type& push_back(value_type child);
  value_type& emplace_back(value_type child) { return push_back(std::move(child)); }
  void pop_back();
  // Destroys every child and its subtree.
  void clear();
  void reserve(std::size_t count);
  void shrink_to_fit();

 private:
  struct Header {
    std::uint32_t size;
    std::uint32_t capacity;
  };
  Header* header() const { return reinterpret_cast<Header*>(items_) - 1; }
  void reallocate(std::size_t capacity);

  value_type* items_ = nullptr;  // just past a Header, in one allocation with it
};

// One measured directory. A node owns its children; Parent is a plain
// back-link, not stored in the cache file and restored after loading.
struct DirInfo {
  std::string Path;
  std::int64_t Size = 0;
  ChildList Children;  // only those with Size > 0
  DirInfo* Parent = nullptr;
};

}  // namespace diskanalyzer
