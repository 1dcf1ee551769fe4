// The directory tree of the installation-directory dialog: the root of the file system with its
// directories, filled where the user looks; the selected item's path in the dialog's edit field.
#pragma once
#include <cstdint>
#include <string>

#include "platform/dialog/dialog.h"

// The directory the tree shows at its top ("/" unless a test shows another); its item's text.
void SetDirectoryTreeRoot(const std::string &path);

// The root item with one level of directories.
uint32_t FillDriveTree(PLAT_Dialog *tree);
// The subdirectories of the directory below the item, down to the depth; 0 when the directory
// cannot be listed. A subdirectory that cannot be listed is shown without children and its
// siblings are listed all the same.
uint32_t FillDirectoryLevels(PLAT_Dialog *tree, PLAT_TreeItem item, const std::string &path, uint32_t depth);
// One entry of the parent's directory: a directory not yet shown gets its item, and is filled
// below. Returns what the fill below it returns.
uint32_t AddDirectoryItem(const char *name, uint32_t isDirectory, PLAT_Dialog *tree, PLAT_TreeItem parent,
                          const std::string &parentPath, uint32_t depth);
// The child whose text equals the name, letter case included; 0 for none.
PLAT_TreeItem FindChildItem(PLAT_Dialog *tree, PLAT_TreeItem parent, const std::string &name);
uint32_t GetItemText(PLAT_Dialog *tree, PLAT_TreeItem item, std::string *text);
uint32_t GetItemPath(PLAT_Dialog *tree, PLAT_TreeItem item, std::string *path);
void ShowSelectedPath(PLAT_Dialog *tree, uint32_t editId, PLAT_TreeItem item);
void ExpandDirectoryItem(PLAT_Dialog *tree, PLAT_TreeItem item);
// Opens the path in the tree and selects it; every directory along it is shown, on whatever file
// system it lies.
uint32_t SelectPathInTree(PLAT_Dialog *tree, const std::string &path);
