/*
 * Writes a cache record as indented JSON. Record puts out the outer object and hands the root to
 * tree, which walks it with a stack of its own; nodeStart writes a node's members, and tree adds
 * the children and the brackets that close them. Pieces are not checked one by one for errors:
 * tree looks at Failed() to stop early, and Record returns the result of Finish().
 */
#include <vector>

#include "diskanalyzer/CacheFormat.h"
#include "diskanalyzer/JsonWriter.h"

namespace diskanalyzer {
namespace {

class Writer {
 public:
  explicit Writer(const ChunkSink& sink) : out_(sink) {}

  platform::MaybeError Record(std::string_view timestamp, std::string_view drivePath, const DirInfo* root) {
    text("{\n  \"timestamp\": ");
    string(timestamp);
    text(",\n  \"drive_path\": ");
    string(drivePath);
    text(",\n  \"data\": ");
    if (root == nullptr) {
      text("null");
    } else {
      tree(*root);
    }
    text("\n}\n");
    return out_.Finish();
  }

 private:
  // Without recursion: a tree from AnalyzeDisk may be as deep as its caller allowed.
  void tree(const DirInfo& root) {
    struct Open {
      const DirInfo* node;
      std::size_t nextChild;
    };
    std::vector<Open> stack;
    nodeStart(root, 2);
    // nodeStart has already closed a node without children, so only nodes with an open list go on
    // the stack.
    if (!root.Children.empty()) stack.push_back({&root, 0});
    while (!stack.empty() && !out_.Failed()) {
      Open& top = stack.back();
      // Array and object each add one level, so the root's members are at 2 and its children's at
      // 4, matching the levels passed to nodeStart.
      const std::size_t level = 2 * stack.size();  // indentation of the open node's members
      if (top.nextChild == top.node->Children.size()) {
        text("\n");
        indent(level);
        text("]\n");
        indent(level - 1);
        text("}");
        stack.pop_back();
        continue;
      }
      text(top.nextChild == 0 ? "[\n" : ",\n");
      indent(level + 1);
      // The index must advance before the push below, which may move the stack's storage and leave
      // `top` dangling. `child` stays good, as it refers to the tree.
      const DirInfo& child = *top.node->Children[top.nextChild++];
      nodeStart(child, level + 2);
      if (!child.Children.empty()) stack.push_back({&child, 0});
    }
  }

  void text(std::string_view piece) { out_.Text(piece); }
  void string(std::string_view value) { out_.String(value); }
  void indent(std::size_t level) { out_.Indent(level); }

  // Writes a node up to its children: "[]" and the closing brace for a leaf.
  void nodeStart(const DirInfo& node, std::size_t level) {
    text("{\n");
    indent(level);
    text("\"path\": ");
    string(node.Path);
    text(",\n");
    indent(level);
    text("\"size\": ");
    out_.Integer(node.Size);
    text(",\n");
    // Unknown space is shown by the missing member, since RecordHandler takes a number here as a
    // real count.
    if (node.OnDisk != kOnDiskUnknown) {
      indent(level);
      text("\"on_disk\": ");
      out_.Integer(node.OnDisk);
      text(",\n");
    }
    indent(level);
    text("\"children\": ");
    if (node.Children.empty()) {
      text("[]\n");
      indent(level - 1);
      text("}");
    }
  }

  JsonWriter out_;
};

}  // namespace

platform::MaybeError WriteCache(const ChunkSink& sink, std::string_view timestamp, std::string_view drivePath,
                                const DirInfo* root) {
  return Writer(sink).Record(timestamp, drivePath, root);
}

}  // namespace diskanalyzer
