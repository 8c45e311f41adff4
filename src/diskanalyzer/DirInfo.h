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

// OnDisk of a node whose space on disk was not measured: one loaded from a
// cache file written without it, or measured by a reader that cannot tell.
inline constexpr std::int64_t kOnDiskUnknown = -1;

// One measured directory. A node owns its children; Parent is a plain
// back-link, not stored in the cache file and restored after loading.
// Size adds up the logical sizes of the files below, every name of a file
// counted. OnDisk is the space the tree takes on disk: the directories'
// own, and every file's once however many names it has (the name first in
// byte order of the paths gets it); it also covers subdirectories not kept
// as children for their Size of 0.
struct DirInfo {
  std::string Path;
  std::int64_t Size = 0;
  std::int64_t OnDisk = kOnDiskUnknown;
  ChildList Children;  // only those with Size > 0
  DirInfo* Parent = nullptr;
  // platform::IdentityDigest of the directory the walk listed, for Delete to
  // tell it from one put at its name since; 0 where unknown (a tree loaded
  // from a cache file, or read from a file table), and Delete then examines
  // what is there afresh.
  std::uint64_t IdentityDigest = 0;
};

}  // namespace diskanalyzer
