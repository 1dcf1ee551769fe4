// The directory tree of the installation-directory dialog on a temporary root, in the dialog's own
// tree control on the test's X server: the start path opened and selected, letter case, repeated
// expansion, directories that cannot be listed, and the file system's real root.
#include <sys/stat.h>

#include <functional>

#include "Install/dialogs.h"
#include "Install/dirtree.h"
#include "Install/installer_test.h"
#include "platform/dialog/dialog.h"
#include "support/x_server.h"

namespace installer_test {
namespace {

// The test's body runs in the initialisation of dialog 180; the tree's notices go to the dialog's
// own procedure.
std::function<void(PLAT_Dialog *)> Body;
void TreeDialog(PLAT_Dialog *dialog, uint32_t notice, uint32_t control, PLAT_TreeItem item, void *) {
  if (notice == PLAT_DialogInit) {
    PLAT_ShowDialog(dialog);
    Body(dialog);
    PLAT_EndDialog(dialog, 0);
  } else if (notice == PLAT_DialogSelectionChanged || notice == PLAT_DialogItemExpanding) {
    PathDialogProc(dialog, notice, control, item, nullptr);
  }
}
void RunInTree(const std::function<void(PLAT_Dialog *)> &body) {
  Body = body;
  PLAT_RunDialog(nullptr, SetupDialogTemplate(PathDialogId), TreeDialog, nullptr);
}

// The texts of the item's children, in the tree's order, joined by ",".
std::string Children(PLAT_Dialog *d, PLAT_TreeItem item) {
  std::string texts, text;
  for (PLAT_TreeItem c = PLAT_TreeFirstChild(d, PathTreeId, item); c; c = PLAT_TreeNextSibling(d, PathTreeId, c)) {
    PLAT_TreeGetText(d, PathTreeId, c, &text);
    texts += (texts.empty() ? "" : ",") + text;
  }
  return texts;
}

PLAT_TreeItem Child(PLAT_Dialog *d, PLAT_TreeItem item, const std::string &name) { return FindChildItem(d, item, name); }

class DirectoryTree : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    ASSERT_FALSE(x.Display().empty()) << "no X server";
    setenv("DISPLAY", x.Display().c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    tree = root / "tree";
    for (const char *dir : {"alpha/beta/gamma/delta", "alpha/Beta2", "zeta", "Mid", "empty"})
      fs::create_directories(tree / dir);
    WriteFile(tree / "file.txt", "not a directory");
    SetDirectoryTreeRoot(tree.string());
  }
  void TearDown() override {
    SetDirectoryTreeRoot("/");
    SetupTest::TearDown();
  }
  xtest::PrivateXServer x;
  fs::path tree;
};

TEST_F(DirectoryTree, StartPathOpensAndIsSelected) {
  ASSERT_EQ(PLAT_InitDialogs(), 1u);
  RunInTree([&](PLAT_Dialog *d) {
    ASSERT_EQ(FillDriveTree(d), 1u);
    const PLAT_TreeItem top = PLAT_TreeFirstChild(d, PathTreeId, PLAT_TreeRoot);
    EXPECT_EQ(Children(d, PLAT_TreeRoot), tree.string());
    // One level, sorted by text whatever the listing's order, letter case aside; no files.
    EXPECT_EQ(Children(d, top), "alpha,empty,Mid,zeta");
    EXPECT_EQ(Children(d, Child(d, top, "alpha")), "");

    ASSERT_EQ(SelectPathInTree(d, (tree / "alpha/beta").string()), 1u);
    const PLAT_TreeItem alpha = Child(d, top, "alpha"), beta = Child(d, alpha, "beta");
    EXPECT_EQ(PLAT_TreeGetSelection(d, PathTreeId), beta);
    EXPECT_EQ(PLAT_GetControlText(d, PathEditId), (tree / "alpha/beta").string());
    EXPECT_EQ(Children(d, alpha), "beta,Beta2");
    EXPECT_EQ(Children(d, beta), "gamma");
    EXPECT_EQ(Children(d, Child(d, beta, "gamma")), "delta");

    // Expanding again, after a collapse, finds what is there and adds nothing twice.
    for (int i = 0; i < 2; i++) {
      PLAT_TreeCollapse(d, PathTreeId, alpha);
      PLAT_TreeExpand(d, PathTreeId, alpha);
    }
    EXPECT_EQ(Children(d, alpha), "beta,Beta2");
    EXPECT_EQ(Children(d, beta), "gamma");

    // Selecting an item puts its path into the field; the top item, the root's.
    PLAT_TreeSelect(d, PathTreeId, Child(d, top, "zeta"));
    EXPECT_EQ(PLAT_GetControlText(d, PathEditId), (tree / "zeta").string());
    PLAT_TreeSelect(d, PathTreeId, top);
    EXPECT_EQ(PLAT_GetControlText(d, PathEditId), tree.string());
    EXPECT_EQ(seen.errors, std::vector<std::string>{});
  });
}

TEST_F(DirectoryTree, PathsNotInTheTreeAreErrors) {
  ASSERT_EQ(PLAT_InitDialogs(), 1u);
  const struct {
    std::string path, error;
  } cases[] = {
      {(tree / "ALPHA/beta").string(), "Directory not found in tree"},  // letter case differs
      {(tree / "alpha/BETA").string(), "Directory not found in tree"},
      {(tree / "alpha/none").string(), "Directory not found in tree"},
      {(tree / "file.txt").string(), "Directory not found in tree"},
      {tree.string() + "x/alpha", "Directory not found in tree"},  // not below the root
      {"relative/alpha", "Directory not found in tree"},
  };
  for (const auto &c : cases) {
    SetupResetState();
    seen = Seen();
    RunInTree([&](PLAT_Dialog *d) {
      ASSERT_EQ(FillDriveTree(d), 1u);
      EXPECT_EQ(SelectPathInTree(d, c.path), 0u);
    });
    EXPECT_EQ(seen.errors, std::vector<std::string>{c.error}) << c.path;
    EXPECT_EQ(seen.ends, std::vector<uint32_t>{SetupExitError}) << c.path;
  }
  // A root without entries is an empty level; a root that cannot be listed, the error box.
  SetupResetState();
  seen = Seen();
  SetDirectoryTreeRoot((tree / "empty").string());
  RunInTree([&](PLAT_Dialog *d) {
    EXPECT_EQ(FillDriveTree(d), 1u);
    EXPECT_EQ(Children(d, PLAT_TreeFirstChild(d, PathTreeId, PLAT_TreeRoot)), "");
    EXPECT_EQ(SelectPathInTree(d, (tree / "empty").string()), 1u);
  });
  EXPECT_EQ(seen.errors, std::vector<std::string>{});
  SetDirectoryTreeRoot((tree / "missing").string());
  RunInTree([&](PLAT_Dialog *d) { EXPECT_EQ(FillDriveTree(d), 0u); });
  EXPECT_EQ(seen.errors, std::vector<std::string>{"Failed to build directory tree"});
}

// Below an expanded item, a directory that cannot be listed keeps neither its siblings nor their
// children from the tree: twenty siblings, so that the listing meets most of them after it. Run
// under another user than root, for whom access rights count; the child process opens its own
// display connection.
TEST_F(DirectoryTree, UnlistableDirectoryKeepsItsSiblings) {
  if (geteuid() != 0) GTEST_SKIP() << "another user is only to be had as root";
  const fs::path p = root / "p";
  std::string expected = "locked";
  for (int i = 0; i < 20; i++) {
    const std::string name = "s" + std::to_string(10 + i);
    fs::create_directories(p / name / "c");
    expected += "," + name;
  }
  fs::create_directories(p / "locked/inside");
  chmod((p / "locked").c_str(), 0);
  for (const fs::path &dir : {root.Dir(), p}) chmod(dir.c_str(), 0755);
  SetDirectoryTreeRoot(p.string());
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    std::string result = "<no display>";
    if (setgid(65534) == 0 && setuid(65534) == 0 && PLAT_InitDialogs()) {
      RunInTree([&](PLAT_Dialog *d) {
        FillDriveTree(d);
        const PLAT_TreeItem top = PLAT_TreeFirstChild(d, PathTreeId, PLAT_TreeRoot);
        PLAT_TreeExpand(d, PathTreeId, top);
        result = Children(d, top) + "|";
        for (int i = 0; i < 20; i++) result += Children(d, Child(d, top, "s" + std::to_string(10 + i)));
        result += "|" + Children(d, Child(d, top, "locked")) + "|" + std::to_string(seen.errors.size());
      });
    }
    _exit(write(ends[1], result.data(), result.size()) == (ssize_t)result.size() ? 0 : 1);
  }
  close(ends[1]);
  std::string result;
  char buffer[256];
  ssize_t n;
  while ((n = read(ends[0], buffer, sizeof buffer)) > 0) result.append(buffer, (size_t)n);
  close(ends[0]);
  waitpid(child, nullptr, 0);
  chmod((p / "locked").c_str(), 0755);
  std::string everyC;
  for (int i = 0; i < 20; i++) everyC += "c";
  EXPECT_EQ(result, expected + "|" + everyC + "||0");
}

// A directory whose path the system no longer takes is not added: a chain of long names, made
// level by level from inside, walked down in the tree as far as it goes.
TEST_F(DirectoryTree, PathsTooLongAreNotAdded) {
  ASSERT_EQ(PLAT_InitDialogs(), 1u);
  const fs::path chain = root / "chain";
  fs::create_directories(chain);
  const std::string name(250, 'n');
  fs::current_path(chain);
  for (int i = 0; i < 20; i++) {
    fs::create_directory(name);
    fs::current_path(name);
  }
  fs::current_path(work);
  SetDirectoryTreeRoot(chain.string());
  RunInTree([&](PLAT_Dialog *d) {
    ASSERT_EQ(FillDriveTree(d), 1u);
    PLAT_TreeItem item = PLAT_TreeFirstChild(d, PathTreeId, PLAT_TreeRoot);
    std::string path = chain.string();
    int levels = 0;
    for (PLAT_TreeItem below; (below = FindChildItem(d, item, name)); item = below, levels++) {
      path += "/" + name;
      FillDirectoryLevels(d, below, path, 1);
    }
    ASSERT_EQ(GetItemPath(d, item, &path), 1u);
    EXPECT_LT(path.size(), 4096u);
    EXPECT_GE(path.size() + 1 + name.size(), 4096u);
    EXPECT_LT(levels, 20);
  });
  EXPECT_EQ(seen.errors, std::vector<std::string>{});
  // Removed from inside too, as it was made.
  fs::current_path(chain);
  for (int i = 0; i < 20; i++) fs::current_path(name);
  for (int i = 0; i < 20; i++) {
    fs::current_path("..");
    fs::remove(name);
  }
  fs::current_path(work);
}

// The real root: "/" alone in the field, no doubled separator below it, and the file systems that
// are not on a disk left out.
TEST_F(DirectoryTree, FileSystemRoot) {
  ASSERT_EQ(PLAT_InitDialogs(), 1u);
  SetDirectoryTreeRoot("/");
  RunInTree([&](PLAT_Dialog *d) {
    ASSERT_EQ(FillDriveTree(d), 1u);
    const PLAT_TreeItem top = PLAT_TreeFirstChild(d, PathTreeId, PLAT_TreeRoot);
    const std::string children = "," + Children(d, top) + ",";
    for (const char *shown : {",usr,", ",etc,"}) EXPECT_NE(children.find(shown), std::string::npos) << shown;
    for (const char *hidden : {",proc,", ",sys,", ",dev,"}) EXPECT_EQ(children.find(hidden), std::string::npos) << hidden;
    PLAT_TreeSelect(d, PathTreeId, top);
    EXPECT_EQ(PLAT_GetControlText(d, PathEditId), "/");
    PLAT_TreeSelect(d, PathTreeId, Child(d, top, "usr"));
    EXPECT_EQ(PLAT_GetControlText(d, PathEditId), "/usr");
    EXPECT_EQ(SelectPathInTree(d, "/usr/share"), 1u);
    EXPECT_EQ(PLAT_GetControlText(d, PathEditId), "/usr/share");
  });
  EXPECT_EQ(seen.errors, std::vector<std::string>{});
}

}  // namespace
}  // namespace installer_test
