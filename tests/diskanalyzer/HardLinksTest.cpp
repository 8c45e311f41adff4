// Each file's space counted once where the listings do not say how many names
// a file has (Windows'), by the identities they give.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "diskanalyzer/HardLinks.h"
#include "diskanalyzer/WalkSteps.h"
#include "platform/Path.h"

namespace {

using diskanalyzer::DirInfo;
using diskanalyzer::HardLinkNames;
using platform::DirectoryListing;
using platform::EntryIdentity;

struct ListedFile {
  const char* name;
  std::int64_t allocated;
  EntryIdentity identity;
};

DirectoryListing ListingOf(const std::vector<ListedFile>& files) {
  DirectoryListing listing;
  for (const ListedFile& file : files) {
    listing.Add(file.name, platform::EntryType::File, true, file.allocated);
    auto& entry = listing.Entries().back();
    entry.allocated = file.allocated;
    entry.identity = file.identity;  // links stays 0: the listing does not count names
  }
  return listing;
}

// root: a (file 4096 as "a\shared", small 512), c (other 512) with c\d
// (file 4096 as "c\d\shared"), and b (file 4096 as "b\shared" and
// "b\twice", and an empty file). Names first in path order: root\a\shared.
struct Fixture {
  DirInfo root;
  std::vector<std::pair<DirInfo*, DirectoryListing>> listed;

  Fixture() {
    root.Path = platform::JoinPath("r", "root");
    const EntryIdentity shared{7, 0, 100};
    const std::string prefix = platform::ChildPrefix(root.Path);
    DirInfo& a = diskanalyzer::AddChild(root, prefix, "a");
    DirInfo& b = diskanalyzer::AddChild(root, prefix, "b");
    DirInfo& c = diskanalyzer::AddChild(root, prefix, "c");
    DirInfo& d = diskanalyzer::AddChild(c, platform::ChildPrefix(c.Path), "d");
    listed.emplace_back(&a, ListingOf({{"shared", 4096, shared}, {"small", 512, {7, 0, 101}}}));
    listed.emplace_back(&b, ListingOf({{"twice", 4096, shared}, {"shared", 4096, shared}, {"empty", 0, {7, 0, 102}}}));
    listed.emplace_back(&c, ListingOf({{"other", 512, {7, 0, 103}}}));
    listed.emplace_back(&d, ListingOf({{"shared", 4096, shared}}));
  }

  // Each directory's files summed as the walk sums them, the names split
  // between two threads' gatherings, merged in either order.
  void Measure(bool reversed) {
    HardLinkNames first, second;
    for (std::size_t i = 0; i < listed.size(); ++i) {
      auto& [node, listing] = listed[i];
      node->OnDisk = diskanalyzer::SpaceOfFiles(listing, platform::ChildPrefix(node->Path), i % 2 ? &first : &second);
    }
    listed[2].first->OnDisk += listed[3].first->OnDisk;  // c holds d
    root.OnDisk = 0;
    for (const auto& child : root.Children) root.OnDisk += child->OnDisk;
    if (reversed) std::swap(first, second);
    first.Merge(std::move(second));
    std::move(first).CountEachFileOnce(root);
  }
};

TEST(HardLinkNames, AListingThatCountsNoNamesTakesEachIdentityOnceWhereItsFirstNameIs) {
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "merged the other way" : "merged in order");
    Fixture tree;
    tree.Measure(reversed);
    EXPECT_EQ(tree.root.OnDisk, 4096 + 512 + 512);
    EXPECT_EQ(tree.listed[0].first->OnDisk, 4096 + 512);  // a: the first name's
    EXPECT_EQ(tree.listed[1].first->OnDisk, 0);           // b: both its names given back
    EXPECT_EQ(tree.listed[2].first->OnDisk, 512);         // c: d's name given back
    EXPECT_EQ(tree.listed[3].first->OnDisk, 0);
  }
}

}  // namespace
