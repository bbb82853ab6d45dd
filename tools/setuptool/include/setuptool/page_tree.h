// The tree of setting pages beside the page control: the built-in tree, its lines in the
// program's own settings file ([TreeView] "0", "1", ...: caption, page, expanded flag, child
// count, in preorder), the rules of rearranging it by drag and drop, and the lookups the window
// makes. Captions are Shift-JIS.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace setuptool {

struct TreeNode {
  std::string caption;
  int page = 0;           // the PageIndex the node shows; group nodes show page 0
  bool expanded = false;
  bool locked = false;    // a page whose load failed: the node cannot be selected
  TreeNode* parent = nullptr;
  std::vector<std::unique_ptr<TreeNode>> children;
};

// A hand-made [TreeView] may announce any number of lines; the tree has 35 nodes, so more
// lines than this are never a tree the program wrote.
constexpr size_t kMaxTreeLines = 4096;

class PageTree {
 public:
  // The built-in tree, fully expanded.
  static PageTree BuiltIn();
  // The tree the lines describe, or nullopt when they cannot be one: no lines, a child count
  // that is not a whole number >= 0, or child counts that announce more lines than there are.
  static std::optional<PageTree> FromLines(const std::vector<std::string>& lines);
  // [TreeView] of the own settings file: the tree of its lines, else the built-in tree.
  static PageTree Load(const std::string& ini);
  // Erases [TreeView] and writes one line per node.
  void Save(const std::string& ini) const;
  std::vector<std::string> ToLines() const;

  TreeNode* root() const { return root_.get(); }
  std::vector<TreeNode*> Preorder() const;
  // The first node in tree order that shows the page, or null.
  TreeNode* FindPageNode(int page) const;
  // Deletes the node with its subtree (not the root).
  void Remove(TreeNode* node);

  // The drop rules: a node under the mouse, a dragged node that is not top level, and a
  // target of the same parent (the dragged node itself included) or the dragged node's parent.
  static bool CanDrop(const TreeNode* dragged, const TreeNode* target);
  // On the parent: first child; on a node with a next sibling: right after the node; else the
  // last child of the target's parent. Does nothing when CanDrop refuses.
  void Drop(TreeNode* dragged, TreeNode* target);

 private:
  std::unique_ptr<TreeNode> root_;
};

}  // namespace setuptool
