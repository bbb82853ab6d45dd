// The page tree: the built-in one, the [TreeView] lines and drag and drop (page_tree.h).
//
// The lines are read defensively: they come from a file the user may edit. Every child count
// is checked against the lines that remain before a node is built, so a count larger than the
// list falls back to the built-in tree instead of reading past it.
#include "setuptool/page_tree.h"

#include <algorithm>

#include "platform/sjis.h"
#include "setuptool/settings_store.h"

namespace setuptool {
namespace {


// Builds the tree of setting pages, reads and writes it as numbered lines, and rearranges it by
// drag and drop. Each node owns its children and points back at its parent; a null parent marks
// the root. Load collects the lines and hands them to FromLines, with BuiltIn as the fallback,
// while Save writes what ToLines gives. Both directions use the same preorder, parent before
// children, so the child count alone restores the shape. Node addresses survive a Drop, but
// pointers to a node or its descendants dangle once Remove has taken it out.
TreeNode* Add(TreeNode* parent, const char* caption, int page) {
  auto node = std::make_unique<TreeNode>();
  node->caption = Sjis(caption);
  node->page = page;
  node->expanded = true;
  node->parent = parent;
  TreeNode* raw = node.get();
  parent->children.push_back(std::move(node));
  return raw;
}

struct Line {
  std::string caption;
  int page = 0;
  bool expanded = false;
  int children = 0;
};

// Missing trailing fields get defaults and an unusable page number becomes 0, but a bad or
// negative child count rejects the line, since it would change the shape of everything after it.
// "FAX,11" gives page 11, collapsed, no children.
std::optional<Line> ParseLine(const std::string& text) {
  std::vector<std::string> f = SplitFields(text);
  Line line;
  line.caption = f.empty() ? "" : f[0];
  line.page = f.size() > 1 ? StrictInteger(f[1]).value_or(0) : 0;
  line.expanded = f.size() > 2 && f[2] == "1";
  std::optional<int32_t> n = f.size() > 3 ? StrictInteger(f[3]) : std::optional<int32_t>(0);
  if (!n || *n < 0) return std::nullopt;
  line.children = *n;
  return line;
}

// Builds the subtree of lines[next] under parent; false when the lines run out.
bool AddSubtree(const std::vector<Line>& lines, size_t& next, TreeNode* parent) {
  if (next >= lines.size()) return false;
  const Line& line = lines[next++];
  auto node = std::make_unique<TreeNode>();
  node->caption = line.caption;
  node->page = line.page;
  node->parent = parent;
  TreeNode* raw = node.get();
  // The node is attached before its count is checked, so a failure leaves a partial tree under the
  // caller's holder, which FromLines throws away.
  parent->children.push_back(std::move(node));
  // Each child needs at least its own line.
  if (static_cast<size_t>(line.children) > lines.size() - next) return false;
  for (int i = 0; i < line.children; ++i)
    if (!AddSubtree(lines, next, raw)) return false;
  raw->expanded = line.expanded;
  return true;
}

void Walk(TreeNode* node, std::vector<TreeNode*>& out) {
  out.push_back(node);
  for (auto& c : node->children) Walk(c.get(), out);
}

}  // namespace

PageTree PageTree::BuiltIn() {
  PageTree t;
  t.root_ = std::make_unique<TreeNode>();
  TreeNode* root = t.root_.get();
  root->caption = Sjis("ZEV 環境設定");
  root->expanded = true;
  Add(root, "出力先", 1);
  TreeNode* preview = Add(root, "ﾌﾟﾚﾋﾞｭｰ", 12);
  Add(preview, "詳細設定", 13);
  TreeNode* models = Add(root, "機種別設定", 0);
  static const std::pair<const char*, int> kModels[] = {
      {"RPDL", 2},          {"Canon LIPSⅢ", 3},       {"ｲﾒｰｼﾞ印刷", 4},   {"ﾄﾞｯﾄﾌﾟﾘﾝﾀ", 5},
      {"CASIO N4", 6},      {"PostScript", 7},        {"XEROX DP300", 8}, {"ｱﾝﾘﾂﾌﾟﾘﾝﾀ", 9},
      {"ｻﾄｰﾌﾟﾘﾝﾀ", 10},     {"FAX", 11},              {"FaxPress", 25},   {"Canon LBP-1060PS", 26},
      {"Canon LIPSⅣ", 27}, {"日製産業DDP", 28},      {"TAVEL ORVEX8000PS", 29},
      {"SATO MR410", 30}};
  for (const auto& [caption, page] : kModels) Add(models, caption, page);
  TreeNode* tools = Add(root, "ﾂｰﾙ", 0);
  Add(tools, "ﾃﾞﾊﾞｯｸﾞﾂｰﾙ", 16);
  Add(tools, "印字位置調整", 15);
  Add(tools, "一括調整", 22);
  TreeNode* other = Add(root, "その他", 0);
  Add(other, "ﾊﾞｰｺｰﾄﾞ", 14);
  Add(other, "ﾘﾝｸﾌｨｰﾙﾄﾞ", 20);
  Add(other, "環境変数", 18);
  Add(other, "ｽﾌﾟｰﾙ／ｽﾀｯｸ／ﾒﾓﾘ", 19);
  Add(other, "ﾃﾞﾌｫﾙﾄﾌﾟﾘﾝﾀ", 17);
  Add(root, "ﾊﾞｰｼﾞｮﾝ", 21);
  Add(root, "ﾊﾞﾅｰ", 24);
  Add(root, "HDD", 23);
  return t;
}

std::optional<PageTree> PageTree::FromLines(const std::vector<std::string>& texts) {
  // The line limit also bounds the recursion in AddSubtree, which goes at most one level deeper
  // per line.
  if (texts.empty() || texts.size() > kMaxTreeLines) return std::nullopt;
  std::vector<Line> lines;
  for (const std::string& text : texts) {
    std::optional<Line> line = ParseLine(text);
    if (!line) return std::nullopt;
    lines.push_back(*line);
  }
  // The root is built under a holder and taken out; lines after its subtree are not read.
  TreeNode holder;
  size_t next = 0;
  if (!AddSubtree(lines, next, &holder)) return std::nullopt;
  PageTree t;
  t.root_ = std::move(holder.children.front());
  // The parent still points at the local holder, which dies on return.
  t.root_->parent = nullptr;
  return t;
}

PageTree PageTree::Load(const std::string& ini) {
  std::vector<std::string> lines;
  // One line more than the limit is read, so that FromLines refuses an overlong list instead of
  // accepting a cut one. A gap in the numbering ends the list.
  for (size_t n = 0; n <= kMaxTreeLines; ++n) {
    std::string line = ReadString(ini, "TreeView", std::to_string(n), "");
    if (line.empty()) break;
    lines.push_back(line);
  }
  if (std::optional<PageTree> t = FromLines(lines)) return std::move(*t);
  return BuiltIn();
}

std::vector<std::string> PageTree::ToLines() const {
  std::vector<std::string> lines;
  for (TreeNode* n : Preorder())
    lines.push_back(n->caption + "," + std::to_string(n->page) + "," + (n->expanded ? "1" : "0") +
                    "," + std::to_string(n->children.size()));
  return lines;
}

void PageTree::Save(const std::string& ini) const {
  // A tree that has become shorter would otherwise leave its old higher-numbered lines in the
  // file.
  EraseSection(ini, "TreeView");
  std::vector<std::string> lines = ToLines();
  for (size_t i = 0; i < lines.size(); ++i) WriteString(ini, "TreeView", std::to_string(i), lines[i]);
}

std::vector<TreeNode*> PageTree::Preorder() const {
  std::vector<TreeNode*> out;
  if (root_) Walk(root_.get(), out);
  return out;
}

// The first match in preorder wins. Page 0 is shared by several headings of the built-in tree, so
// it does not identify a node.
TreeNode* PageTree::FindPageNode(int page) const {
  for (TreeNode* n : Preorder())
    if (n->page == page) return n;
  return nullptr;
}

void PageTree::Remove(TreeNode* node) {
  if (!node || !node->parent) return;
  auto& list = node->parent->children;
  list.erase(std::remove_if(list.begin(), list.end(), [&](auto& c) { return c.get() == node; }),
             list.end());
}

// A node may move among its siblings or onto its own parent, which makes it the first child; the
// root cannot be dragged.
bool PageTree::CanDrop(const TreeNode* dragged, const TreeNode* target) {
  if (!dragged || !target || !dragged->parent) return false;
  return target->parent == dragged->parent || target == dragged->parent;
}

void PageTree::Drop(TreeNode* dragged, TreeNode* target) {
  if (!CanDrop(dragged, target) || dragged == target) return;
  TreeNode* parent = dragged->parent;
  auto& list = parent->children;
  auto at = std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == dragged; });
  std::unique_ptr<TreeNode> moving = std::move(*at);
  list.erase(at);
  if (target == parent) {
    list.insert(list.begin(), std::move(moving));
    return;
  }
  // The target is looked up after the erase, which shifted the positions. Dragging A onto C in
  // A,B,C,D leaves B,C,D and then gives B,C,A,D.
  auto t = std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == target; });
  list.insert(t + 1, std::move(moving));  // right after the target, or last when it was last
}

}  // namespace setuptool
