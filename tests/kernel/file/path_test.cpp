// Path operations: separators, removal of "." and ".." components, splits and extensions.
#include "kernel/file/file.h"
#include "kernel/memory/memory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs an in-place operation on a private copy. The operation may shorten the text but not
// lengthen it, as the copy has no spare room. The string object keeps its old length, so the
// result is rebuilt up to the terminating null.
std::string Apply(uint32_t (*operation)(char *), const std::string &path) {
  std::string buffer = path;
  EXPECT_EQ(operation(buffer.data()), 1u);
  return std::string(buffer.c_str());
}

// Copies and frees a returned string. A null becomes "<null>", which shows up as a readable
// mismatch. Only the local pointer is passed to MEM_FreeMem, so the caller's variable must be
// filled again before its next use.
std::string Take(char *text) {
  if (!text) return "<null>";
  std::string copy = text;
  MEM_FreeMem(&text);
  return copy;
}

struct InPlaceCase {
  // Only a label for failure messages; the function pointer decides what runs.
  const char *operation;
  uint32_t (*function)(char *);
  const char *path;
  const char *expected;
};

// Removing "." needs a separator behind it, so "a/." stays. A ".." takes away the component before
// it and stays when none is left: in "a/../../b" the first cancels "a", the second remains, giving
// "../b". FILE_AdjustPath does both: "dir/./sub/../../file.txt" loses "./", then "sub/.." and
// "dir/..", leaving "file.txt".
TEST(FilePath, InPlaceOperations) {
  const InPlaceCase cases[] = {
      {"this", FILE_RemoveThisDir, "./a/./b", "a/b"},
      {"this", FILE_RemoveThisDir, ".\\a\\.\\b", "a\\b"},
      {"this", FILE_RemoveThisDir, "../a", "../a"},
      {"this", FILE_RemoveThisDir, "a/../b", "a/../b"},
      {"this", FILE_RemoveThisDir, "a/.", "a/."},
      {"this", FILE_RemoveThisDir, "x./y", "x./y"},
      {"this", FILE_RemoveThisDir, ".//a", "a"},
      {"this", FILE_RemoveThisDir, "/./a", "/a"},
      {"this", FILE_RemoveThisDir, "", ""},
      {"parent", FILE_RemoveParentDir, "a/b/../c", "a/c"},
      {"parent", FILE_RemoveParentDir, "a\\b\\..\\c", "a\\c"},
      {"parent", FILE_RemoveParentDir, "a/b/..", "a/"},
      {"parent", FILE_RemoveParentDir, "a/b/../../c", "c"},
      {"parent", FILE_RemoveParentDir, "a/../../b", "../b"},
      {"parent", FILE_RemoveParentDir, "../a", "../a"},
      {"parent", FILE_RemoveParentDir, "/../a", "/../a"},
      {"parent", FILE_RemoveParentDir, "../a/../b", "../b"},
      {"parent", FILE_RemoveParentDir, "/x/y/../z", "/x/z"},
      {"parent", FILE_RemoveParentDir, "a/b../c", "a/b../c"},
      {"parent", FILE_RemoveParentDir, "a/..b/c", "a/..b/c"},
      {"parent", FILE_RemoveParentDir, "a/./../b", "b"},
      {"parent", FILE_RemoveParentDir, "", ""},
      {"adjust", FILE_AdjustPath, "./a/./b/../c", "a/c"},
      {"adjust", FILE_AdjustPath, "dir/./sub/../../file.txt", "file.txt"},
      {"adjust", FILE_AdjustPath, "/work/x./y/../z", "/work/x./z"},
      {"toSlash", FILE_ConvertBackslashToSlash, "a\\b/c\\", "a/b/c/"},
      {"toBackslash", FILE_ConvertSlashToBackslash, "a/b\\c/", "a\\b\\c\\"},
  };
  for (const InPlaceCase &c : cases)
    EXPECT_EQ(Apply(c.function, c.path), c.expected) << c.operation << " of '" << c.path << "'";
}

TEST(FilePath, SlashSearches) {
  struct Case {
    const char *path;
    int first;  // position, or -1 for none
    int last;
  } cases[] = {
      {"a\\b/c", 1, 3}, {"a\\b\\c", 1, 3}, {"abc", -1, -1}, {"", -1, -1}, {"/a/b/", 0, 4}, {"a/b\\c", 1, 3},
  };
  for (const Case &c : cases) {
    const char *first = FILE_GetFirstSlash(c.path);
    const char *last = FILE_GetLastSlash(c.path);
    // Pointers become offsets, so a null result can be written as -1 in the table. In "a\\b/c" the
    // two separators differ, and the searches must find 1 and 3.
    EXPECT_EQ(first ? (int)(first - c.path) : -1, c.first) << c.path;
    EXPECT_EQ(last ? (int)(last - c.path) : -1, c.last) << c.path;
  }
  EXPECT_EQ(FILE_IsSlash('/'), 1u);
  EXPECT_EQ(FILE_IsSlash('\\'), 1u);
  EXPECT_EQ(FILE_IsSlash('.'), 0u);
  // The terminating null is no separator.
  EXPECT_EQ(FILE_IsSlash(0), 0u);
}

// Each path goes through both splits: "name" is expected from the first, "base" and "extension"
// from the second. A path without a separator gets the directory ".", while "/file" gets "", which
// keeps the two apart. In "d.x/name" the dot belongs to the directory and starts no extension.
TEST(FilePath, Splits) {
  struct Case {
    const char *path, *directory, *name, *base, *extension;
  } cases[] = {
      {"dir/sub/file.txt", "dir/sub", "file.txt", "file", "txt"},
      {"file.txt", ".", "file.txt", "file", "txt"},
      {"/file", "", "file", "file", ""},
      {"dir/a.b.c", "dir", "a.b.c", "a.b", "c"},
      {"dir/name", "dir", "name", "name", ""},
      {"dir/.profile", "dir", ".profile", "", "profile"},
      {"dir\\sub\\m.dll", "dir\\sub", "m.dll", "m", "dll"},
      {"/home/p/modules\\math.dll", "/home/p/modules", "math.dll", "math", "dll"},
      {"d.x/name", "d.x", "name", "name", ""},
      {"dir/", "dir", "", "", ""},
      {"", ".", "", "", ""},
  };
  for (const Case &c : cases) {
    char *directory = nullptr, *name = nullptr;
    ASSERT_EQ(FILE_SplitPathFile(c.path, &directory, &name), 1u);
    EXPECT_EQ(Take(directory), c.directory) << c.path;
    EXPECT_EQ(Take(name), c.name) << c.path;
    char *extension = nullptr;
    // Take freed the earlier strings, and this call stores new ones in the same variables.
    ASSERT_EQ(FILE_SplitPathFileExtension(c.path, &directory, &name, &extension), 1u);
    EXPECT_EQ(Take(directory), c.directory) << c.path;
    EXPECT_EQ(Take(name), c.base) << c.path;
    EXPECT_EQ(Take(extension), c.extension) << c.path;
  }
}

// Null is allowed for each output the caller does not want; the others are still allocated and
// must be freed.
TEST(FilePath, SplitsFillOnlyWhatIsAskedFor) {
  char *name = nullptr;
  ASSERT_EQ(FILE_SplitPathFile("a/b.c", nullptr, &name), 1u);
  EXPECT_EQ(Take(name), "b.c");
  char *directory = nullptr;
  ASSERT_EQ(FILE_SplitPathFile("b.c", &directory, nullptr), 1u);
  EXPECT_EQ(Take(directory), ".");
  // Without an extension address the name keeps its extension.
  ASSERT_EQ(FILE_SplitPathFileExtension("a/b.c", nullptr, &name, nullptr), 1u);
  EXPECT_EQ(Take(name), "b.c");
  char *extension = nullptr;
  ASSERT_EQ(FILE_SplitPathFileExtension("a/b.c", nullptr, nullptr, &extension), 1u);
  EXPECT_EQ(Take(extension), "c");
}

TEST(FilePath, RemoveExtension) {
  const char *cases[][2] = {
      {"a.b.c", "a.b"}, {"abc", "abc"}, {"./x.txt", "./x"}, {"dir.d/name", "dir.d/name"}, {"dir.d\\m.dll", "dir.d\\m"},
      {".profile", ""}, {"", ""},       {"math", "math"},
  };
  // The argument is left untouched and the result is a new string, which Take frees. Only the last
  // extension goes: "a.b.c" becomes "a.b".
  for (auto &c : cases) EXPECT_EQ(Take(FILE_RemoveExtension(c[0])), c[1]) << c[0];
}

}  // namespace
