// The directory tree: the tree root's directory listed level by level, mount points of file
// systems that are not on a local disk left out (unless the start path lies on them), items found
// again by their text so that a directory listed twice is shown once.
#include "Install/dirtree.h"

#include <set>
#include <vector>

#include "Install/dialogs.h"
#include "Install/setup.h"
#include "platform/shell/shell.h"
#include "platform/system/files.h"

namespace {

// The longest path the system takes, its terminator included.
constexpr size_t MaxPathBytes = 4096;

std::string TreeRoot = "/";
std::set<std::string> LeftOutMounts;

std::string JoinPath(const std::string &parent, const std::string &name) {
  if (parent.empty()) return name;
  return parent.back() == '/' ? parent + name : parent + "/" + name;
}

PLAT_TreeItem RootItem(PLAT_Dialog *tree) { return PLAT_TreeFirstChild(tree, PathTreeId, PLAT_TreeRoot); }

}  // namespace

void SetDirectoryTreeRoot(const std::string &path) { TreeRoot = path.empty() ? "/" : path; }

uint32_t FillDriveTree(PLAT_Dialog *tree) {
  std::vector<std::string> mounts;
  if (!PLAT_GetNonDiskMountPoints(&mounts)) return ShowSetupError("Failed to get logical drives");
  LeftOutMounts = std::set<std::string>(mounts.begin(), mounts.end());
  const PLAT_TreeItem root = PLAT_TreeInsertSorted(tree, PathTreeId, PLAT_TreeRoot, TreeRoot.c_str());
  if (!root) return ShowSetupError("Failed to create directory tree item");
  if (!FillDirectoryLevels(tree, root, TreeRoot, 1)) return ShowSetupError("Failed to build directory tree");
  return 1;
}

uint32_t FillDirectoryLevels(PLAT_Dialog *tree, PLAT_TreeItem item, const std::string &path, uint32_t depth) {
  if (depth == 0) return 1;
  PLAT_DirectorySearch *search = PLAT_OpenDirectory(path.c_str());
  if (!search) return 0;
  // The names first: filling below an entry opens further directories.
  std::vector<std::pair<std::string, uint32_t>> entries;
  const char *name = nullptr;
  uint32_t isDirectory = 0;
  while (PLAT_NextDirectoryEntry(search, &name, &isDirectory)) entries.push_back({name, isDirectory});
  PLAT_CloseDirectory(search);
  for (const auto &[entry, directory] : entries) AddDirectoryItem(entry.c_str(), directory, tree, item, path, depth);
  return 1;
}

uint32_t AddDirectoryItem(const char *name, uint32_t isDirectory, PLAT_Dialog *tree, PLAT_TreeItem parent,
                          const std::string &parentPath, uint32_t depth) {
  const std::string entry = name;
  if (!isDirectory || entry == "." || entry == "..") return 1;
  const std::string path = JoinPath(parentPath, entry);
  // A path the system does not take, or a file system that is not on a local disk, is not shown.
  if (path.size() >= MaxPathBytes || LeftOutMounts.count(path)) return 1;
  PLAT_TreeItem child = FindChildItem(tree, parent, entry);
  if (!child) child = PLAT_TreeInsertSorted(tree, PathTreeId, parent, name);
  if (!child) return 0;
  return FillDirectoryLevels(tree, child, path, depth - 1);
}

PLAT_TreeItem FindChildItem(PLAT_Dialog *tree, PLAT_TreeItem parent, const std::string &name) {
  // The tree keeps each item's children in text order, so it finds the name without walking them.
  return PLAT_TreeFindChild(tree, PathTreeId, parent, name.c_str());
}

uint32_t GetItemText(PLAT_Dialog *tree, PLAT_TreeItem item, std::string *text) {
  if (!item) return 1;
  if (!PLAT_TreeGetText(tree, PathTreeId, item, text)) return ShowSetupError("Failed get directory item");
  return 1;
}

uint32_t GetItemPath(PLAT_Dialog *tree, PLAT_TreeItem item, std::string *path) {
  std::vector<PLAT_TreeItem> chain;
  for (PLAT_TreeItem at = item; at; at = PLAT_TreeParent(tree, PathTreeId, at)) chain.push_back(at);
  path->clear();
  std::string text;
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    text.clear();
    if (!GetItemText(tree, *at, &text)) return 0;
    *path = JoinPath(*path, text);
  }
  return 1;
}

void ShowSelectedPath(PLAT_Dialog *tree, uint32_t editId, PLAT_TreeItem item) {
  std::string path;
  if (item && GetItemPath(tree, item, &path)) PLAT_SetControlText(tree, editId, path.c_str());
}

void ExpandDirectoryItem(PLAT_Dialog *tree, PLAT_TreeItem item) {
  std::string path;
  if (item && GetItemPath(tree, item, &path)) FillDirectoryLevels(tree, item, path, 2);
}

uint32_t SelectPathInTree(PLAT_Dialog *tree, const std::string &path) {
  PLAT_TreeItem current = RootItem(tree);
  std::string walked = TreeRoot;
  // The path must lie below the tree's root.
  std::string rest;
  if (TreeRoot == "/" ? !path.empty() && path[0] == '/'
                      : path == TreeRoot || path.compare(0, TreeRoot.size() + 1, TreeRoot + "/") == 0)
    rest = path.substr(TreeRoot == "/" ? 0 : TreeRoot.size());
  else
    return ShowSetupError("Directory not found in tree");
  size_t at = 0;
  while (at <= rest.size()) {
    size_t end = rest.find('/', at);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(at, end - at);
    at = end + 1;
    if (part.empty()) continue;
    walked = JoinPath(walked, part);
    PLAT_TreeItem child = FindChildItem(tree, current, part);
    // The start path and the directories above it are always shown, also where the tree leaves
    // their file system out (a home directory on a network or memory file system).
    if (!child && walked.size() < MaxPathBytes && PLAT_GetPathKind(walked.c_str()) == PLAT_PathDirectory)
      child = PLAT_TreeInsertSorted(tree, PathTreeId, current, part.c_str());
    if (!child) return ShowSetupError("Directory not found in tree");
    if (!FillDirectoryLevels(tree, child, walked, 2)) return ShowSetupError("Failed to build sub tree");
    current = child;
  }
  PLAT_TreeEnsureVisible(tree, PathTreeId, current);
  PLAT_TreeExpand(tree, PathTreeId, current);
  PLAT_FocusControl(tree, PathTreeId);
  PLAT_TreeSelect(tree, PathTreeId, current);
  return 1;
}
