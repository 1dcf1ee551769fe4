// Open files, single-file operations, directories and the remembered directories.
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/memory.h"
#include "platform/system/files.h"
#include "support/capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A fresh temporary directory that the test works in; the old current directory comes back.
class FileTest : public ::testing::Test {
 protected:
  // Entering the directory comes first, because the tests and the calls under test use relative
  // names. The path is kept as a string for the comparisons with what FILE_GetDir returns.
  void SetUp() override {
    temp = std::make_unique<TempDir>("filetest", TempDir::Enter);
    ASSERT_TRUE(temp->Made());
    dir = temp->Dir().string();
    capture = std::make_unique<PrintCapture>();
  }
  // Releases in the reverse order of SetUp, so the capture is gone before the directory it was
  // started in.
  void TearDown() override {
    capture.reset();
    temp.reset();
  }
  // Binary mode keeps "\r\n" as given. The unnamed stream is destroyed at the end of the
  // statement, so the bytes are in the file before the next call opens it. An existing file is
  // replaced.
  static void Write(const std::string &name, const std::string &bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as "", just like an empty one, so comparing with "" does
  // not prove that the file exists.
  static std::string Read(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::unique_ptr<TempDir> temp;
  std::unique_ptr<PrintCapture> capture;
  std::string dir;
};

TEST_F(FileTest, ModesWriteAppendAndRead) {
  FILE_Handle *file = FILE_OpenFile("out.bin", FILE_ModeWrite);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(FILE_WriteBinary("ab\r\ncd", 6, file), 6u);
  EXPECT_EQ(FILE_CloseFile(file), 1u);
  ASSERT_NE(file = FILE_OpenFile("out.bin", FILE_ModeAppend | FILE_ModeText), nullptr);
  // Size 0 still writes the whole string. The result is 1 for success, whereas FILE_WriteBinary
  // above returns the byte count, 6.
  EXPECT_EQ(FILE_WriteText("ef\n", 0, file), 1u);
  FILE_CloseFile(file);
  // Text mode adds no carriage return on writing: "ef\n" arrives as three bytes behind the six
  // already there.
  EXPECT_EQ(Read("out.bin"), "ab\r\ncdef\n");
  // Writing truncates.
  ASSERT_NE(file = FILE_OpenFile("out.bin", FILE_ModeWrite), nullptr);
  FILE_CloseFile(file);
  EXPECT_EQ(Read("out.bin"), "");
  // Mode 3 has no access letter, whatever bit 2 says.
  EXPECT_EQ(FILE_OpenFile("out.bin", 3), nullptr);
  EXPECT_EQ(FILE_OpenFile("out.bin", 7), nullptr);
}

// The cases cover a missing file, a directory in each access mode, a missing parent directory and
// the empty name. POSIX allows a directory to be opened for reading, so that case needs a refusal
// of its own.
TEST_F(FileTest, FailedOpensGiveNull) {
  ASSERT_EQ(mkdir("sub", 0777), 0);
  struct Case {
    const char *name;
    uint32_t mode;
  } cases[] = {
      {"missing.txt", FILE_ModeRead},
      {"missing.txt", FILE_ModeRead | FILE_ModeText},
      {"sub", FILE_ModeRead},
      {"sub", FILE_ModeWrite},
      {"sub", FILE_ModeAppend},
      {"nodir/x.txt", FILE_ModeWrite},
      {"", FILE_ModeRead},
  };
  for (const Case &c : cases) EXPECT_EQ(FILE_OpenFile(c.name, c.mode), nullptr) << c.name << " " << c.mode;
  if (geteuid() != 0) {  // permissions hold for everyone but the superuser
    Write("readonly.txt", "r");
    ASSERT_EQ(chmod("readonly.txt", 0444), 0);
    EXPECT_EQ(FILE_OpenFile("readonly.txt", FILE_ModeWrite), nullptr);
    EXPECT_EQ(FILE_OpenFile("readonly.txt", FILE_ModeAppend), nullptr);
  }
  EXPECT_EQ(capture->text(), "");  // the caller reports a failed open in its own words
  // A constructor has no result to return, so the class prints the error itself and IsOpen tells
  // the caller. The capture was empty just before, so the message compared below comes from this
  // object alone.
  FILE_FileClass object("nodir/x.txt", FILE_ModeWrite);
  EXPECT_EQ(object.IsOpen(), 0u);
  EXPECT_EQ(capture->text(), "Error, Administrator, Failed to open file \"nodir/x.txt\".\n");
  // Every operation on a class without a file fails cleanly.
  char buffer[8];
  EXPECT_EQ(object.ReadBinary(buffer, 4), 0u);
  EXPECT_EQ(object.ReadText(buffer, sizeof buffer), 0u);
  EXPECT_EQ(object.WriteBinary("x", 1), 0u);
  EXPECT_EQ(object.GetFileOffset(), -1);
  // FILE_SetFileOffset and this method report success as 0, the reverse of most calls here, so a
  // failure is any other value.
  EXPECT_NE(object.SetFileOffset(0), 0u);
}

TEST_F(FileTest, BinaryReadsCountsAndOffsets) {
  Write("data.bin", "0123456789");
  FILE_Handle *file = FILE_OpenFile("data.bin", FILE_ModeRead);
  ASSERT_NE(file, nullptr);
  char buffer[16] = {};
  // The result says whether the full count arrived, not how much; the number of bytes is in
  // lastCount.
  EXPECT_EQ(FILE_ReadBinary(buffer, 4, file), 1u);
  EXPECT_EQ(file->lastCount, 4u);
  EXPECT_EQ(FILE_GetFileOffset(file), 4);
  EXPECT_EQ(FILE_GetFileLength(file), 10u);
  EXPECT_EQ(FILE_GetFileOffset(file), 4);  // the length leaves the offset alone
  EXPECT_EQ(FILE_EndOfFile(file), 0u);
  // Ten bytes are asked for at offset 4 and only six remain. The result is 0, yet those six are in
  // the buffer, so a caller that accepts partial data must look at lastCount.
  EXPECT_EQ(FILE_ReadBinary(buffer, 10, file), 0u);  // short read
  EXPECT_EQ(file->lastCount, 6u);
  EXPECT_EQ(std::string(buffer, 6), "456789");
  EXPECT_NE(FILE_EndOfFile(file), 0u);
  EXPECT_EQ(FILE_ReadBinary(buffer, 1, file), 0u);  // at the end
  EXPECT_EQ(file->lastCount, 0u);
  // Moving the offset also clears the end-of-file state that the short read left behind, so
  // reading works again from the first byte.
  EXPECT_EQ(FILE_SetFileOffset(file, 0), 0u);
  EXPECT_EQ(FILE_EndOfFile(file), 0u);
  EXPECT_EQ(FILE_ReadBinary(buffer, 2, file), 1u);
  EXPECT_EQ(std::string(buffer, 2), "01");
  FILE_CloseFile(file);
}

TEST_F(FileTest, TextLinesEndInLineFeed) {
  Write("lines.txt", "one\r\ntwo\nthree\r\n\r\nlast");
  struct Case {
    uint32_t mode;
    // The size includes the terminating null. With 5, "three\r\n" gives "thre" and then "e\n",
    // while "one\r\n" still fits in one read, because the dropped carriage return takes no room.
    uint32_t size;
    std::vector<std::string> lines;
  } cases[] = {
      {FILE_ModeRead | FILE_ModeText, 64, {"one\n", "two\n", "three\n", "\n", "last"}},
      {FILE_ModeRead, 64, {"one\r\n", "two\n", "three\r\n", "\r\n", "last"}},
      // A carriage return at the buffer's end still pairs with the line feed behind it.
      {FILE_ModeRead | FILE_ModeText, 5, {"one\n", "two\n", "thre", "e\n", "\n", "last"}},
  };
  for (const Case &c : cases) {
    FILE_Handle *file = FILE_OpenFile("lines.txt", c.mode);
    ASSERT_NE(file, nullptr);
    std::vector<std::string> lines;
    // The loop below stops at the first 0 result. The final "last" has no line feed and must still
    // come back as a line before that.
    std::vector<char> buffer(c.size);
    while (FILE_ReadText(buffer.data(), c.size, file)) lines.push_back(buffer.data());
    EXPECT_EQ(lines, c.lines) << "mode " << c.mode << " size " << c.size;
    FILE_CloseFile(file);
  }
}

TEST_F(FileTest, PrintFileWritesTextLiterally) {
  FILE_FileClass *object = new FILE_FileClass("print.txt", FILE_ModeWrite | FILE_ModeText);
  ASSERT_EQ(object->IsOpen(), 1u);
  // Deleting the object closes its file, so the same name can be opened afresh through the handle
  // functions.
  delete object;
  FILE_Handle *file = FILE_OpenFile("print.txt", FILE_ModeWrite | FILE_ModeText);
  ASSERT_NE(file, nullptr);
  // The text must not pass through a printf format: "%s" and "%n" would then read arguments that
  // nobody supplied.
  EXPECT_EQ(FILE_PrintFileDefine(file, "100%d %s %n\n"), 1u);
  // Empty text counts as nothing written and gives 0.
  EXPECT_EQ(FILE_PrintFileDefine(file, ""), 0u);
  FILE_CloseFile(file);
  EXPECT_EQ(Read("print.txt"), "100%d %s %n\n");
}

TEST_F(FileTest, SingleFileOperations) {
  Write("a.txt", "a");
  ASSERT_EQ(mkdir("sub", 0777), 0);
  EXPECT_EQ(FILE_ExistsFile("a.txt"), 1u);
  EXPECT_EQ(FILE_ExistsFile("sub"), 0u);
  EXPECT_EQ(FILE_ExistsFile("b.txt"), 0u);
  EXPECT_NE(FILE_IsDirectory("sub"), 0u);
  EXPECT_EQ(FILE_IsDirectory("a.txt"), 0u);
  EXPECT_EQ(FILE_IsDirectory("nothing"), 0u);
  EXPECT_EQ(FILE_MkDir("sub\\inner"), 1u);  // "\" separates on input
  EXPECT_NE(FILE_IsDirectory("sub/inner"), 0u);
  // Names the directory made one step earlier with the other separator, so it already exists and
  // the call fails.
  EXPECT_EQ(FILE_MkDir("sub/inner"), 0u);
  EXPECT_EQ(FILE_RenameFile("a.txt", "sub\\inner\\b.txt"), 1u);
  EXPECT_EQ(FILE_ExistsFile("a.txt"), 0u);
  EXPECT_EQ(Read("sub/inner/b.txt"), "a");
  // An existing file is never replaced by a rename.
  Write("c.txt", "c");
  // POSIX rename silently replaces an existing target, so the refusal has to come from
  // FILE_RenameFile. Both files are read afterwards to show that neither changed.
  EXPECT_EQ(FILE_RenameFile("c.txt", "sub/inner/b.txt"), 0u);
  EXPECT_EQ(Read("sub/inner/b.txt"), "a");
  EXPECT_EQ(Read("c.txt"), "c");
  EXPECT_EQ(FILE_RenameFile("missing", "d.txt"), 0u);
  EXPECT_EQ(FILE_DeleteFile("c.txt"), 1u);
  EXPECT_EQ(FILE_DeleteFile("c.txt"), 0u);
  EXPECT_EQ(FILE_DeleteFile("sub"), 0u);
  EXPECT_NE(FILE_IsDirectory("sub"), 0u);
}

using Entries = std::vector<std::pair<std::string, uint32_t>>;

// Returning 1 asks the enumeration to go on.
uint32_t Collect(const char *name, uint32_t isDirectory, void *context) {
  static_cast<Entries *>(context)->push_back({name, isDirectory});
  return 1;
}

// Records one entry, then returns 0 to end the enumeration.
uint32_t StopAtFirst(const char *name, uint32_t isDirectory, void *context) {
  Collect(name, isDirectory, context);
  return 0;
}

TEST_F(FileTest, EnumerateDirectory) {
  ASSERT_EQ(mkdir("d", 0777), 0);
  ASSERT_EQ(mkdir("d/sub", 0777), 0);
  ASSERT_EQ(mkdir("d/.hidden", 0500), 0);
  Write("d/f.txt", "x");
  // The target is relative to the link's own directory, so d/link leads to d/sub. The entry is
  // expected as a directory, which means the link is followed.
  ASSERT_EQ(symlink("sub", "d/link"), 0);
  const Entries expected = {{".hidden", 1}, {"f.txt", 0}, {"link", 1}, {"sub", 1}};
  for (const char *name : {"d", "d/", "d\\", "./d"}) {
    Entries entries;
    EXPECT_EQ(FILE_EnumDirectory(name, Collect, &entries), 1u) << name;
    // Directory order is not defined by the system, so the entries are sorted before the
    // comparison. "." and ".." must not be among them.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, expected) << name;
  }
  Entries first;
  // A stop requested by the callback still counts as success; 0 is kept for names that cannot be
  // listed.
  EXPECT_EQ(FILE_EnumDirectory("d", StopAtFirst, &first), 1u);
  EXPECT_EQ(first.size(), 1u);
  // The empty name is the current directory.
  Entries here;
  EXPECT_EQ(FILE_EnumDirectory("", Collect, &here), 1u);
  // This holds only while "d" is the sole entry of the temporary directory, so a file added to
  // this test must go inside "d".
  EXPECT_EQ(here, (Entries{{"d", 1}}));
  Entries none;
  EXPECT_EQ(FILE_EnumDirectory("missing", Collect, &none), 0u);
  EXPECT_EQ(FILE_EnumDirectory("d/f.txt", Collect, &none), 0u);
  EXPECT_TRUE(none.empty());
  chmod("d/.hidden", 0700);
}

TEST_F(FileTest, CurrentAndRememberedDirectories) {
  ASSERT_EQ(mkdir("a", 0777), 0);
  ASSERT_EQ(mkdir("a/b", 0777), 0);
  char *here = FILE_GetDir();
  ASSERT_NE(here, nullptr);
  std::string start = here;
  // The caller owns the text from FILE_GetDir and frees it with MEM_FreeMem, hence the copy taken
  // first.
  MEM_FreeMem(&here);
  EXPECT_EQ(start, dir);

  // The empty name fails silently, while a missing directory prints a warning that shows the path
  // with its separators already converted.
  EXPECT_EQ(FILE_ChDir(""), 0u);
  EXPECT_EQ(capture->text(), "");
  EXPECT_EQ(FILE_ChDir("missing\\x"), 0u);
  EXPECT_EQ(capture->text(), "Warning, User, Failed to change to directory \"missing/x\".\n");
  EXPECT_EQ(FILE_ChDir("a\\b"), 1u);
  char *inner = FILE_GetDir();
  EXPECT_EQ(std::string(inner), dir + "/a/b");
  MEM_FreeMem(&inner);
  EXPECT_EQ(FILE_ChDir(start.c_str()), 1u);

  // Nothing remembered: the clean-up changes nothing.
  EXPECT_EQ(FILE_GetWorkingDir(), nullptr);
  EXPECT_EQ(FILE_Cleanup(), 1u);
  EXPECT_EQ(FILE_ChDir("a"), 1u);
  // Start-up remembers the current directory, now "a", as the working directory. The project
  // directory is here the one above it.
  EXPECT_EQ(FILE_Startup(), 1u);
  ASSERT_NE(FILE_GetWorkingDir(), nullptr);
  EXPECT_EQ(std::string(FILE_GetWorkingDir()), dir + "/a");
  EXPECT_EQ(std::string(FILE_GetProjectDir()), dir);
  // Moves away from the remembered directory so that the clean-up has something to undo: it must
  // return to "a", not to "a/b" or the start.
  EXPECT_EQ(FILE_ChDir("b"), 1u);
  EXPECT_EQ(FILE_Cleanup(), 1u);
  EXPECT_EQ(FILE_GetWorkingDir(), nullptr);
  EXPECT_EQ(FILE_GetProjectDir(), nullptr);
  char *after = FILE_GetDir();
  EXPECT_EQ(std::string(after), dir + "/a");
  MEM_FreeMem(&after);
}

}  // namespace

namespace {

TEST(HostSystem, ExecutablePathAndEnvironment) {
  char *exe = PLAT_GetExecutablePath();
  ASSERT_NE(exe, nullptr);
  std::string path = exe;
  // This buffer belongs to the platform layer and goes back through PLAT_FreeBuffer, not
  // MEM_FreeMem.
  PLAT_FreeBuffer(exe);
  // Ties the test to the name of the test program, so renaming that executable means changing this
  // line.
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "test_kernel");
  EXPECT_EQ(PLAT_SetEnvironment("ORMELIS_FILE_TEST", "a b%c"), 1u);
  ASSERT_NE(PLAT_GetEnvironment("ORMELIS_FILE_TEST"), nullptr);
  EXPECT_STREQ(PLAT_GetEnvironment("ORMELIS_FILE_TEST"), "a b%c");
  // A null value removes the variable.
  EXPECT_EQ(PLAT_SetEnvironment("ORMELIS_FILE_TEST", nullptr), 1u);
  EXPECT_EQ(PLAT_GetEnvironment("ORMELIS_FILE_TEST"), nullptr);
  // A name that is empty or contains "=" is refused, the same rule as in POSIX setenv.
  EXPECT_EQ(PLAT_SetEnvironment("A=B", "x"), 0u);
  EXPECT_EQ(PLAT_SetEnvironment("", "x"), 0u);
}

}  // namespace
