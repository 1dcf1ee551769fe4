// The copy step: archives of Info-ZIP zip and Python's zipfile unpacked byte for byte with their
// progress, the free-space check, the refused entry names, damaged and empty archives through the
// error box (exit code 2), links on the way never followed, long names, and Cancel during the copy.
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <random>

#include "Install/extract.h"
#include "Install/installer_test.h"
#include "Install/shortcuts.h"

namespace installer_test {
namespace {

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, 0);
  for (char &c : bytes) c = (char)(random() & 0xFF);
  return bytes;
}

std::string Text(size_t size) {
  std::string text;
  for (size_t i = 0; text.size() < size; i++) text += "line " + std::to_string(i) + " of the text\n";
  text.resize(size);
  return text;
}

// The entry names of an archive in their order, as Python's zipfile lists them.
std::vector<std::string> ListZip(const fs::path &archive) {
  fs::path list = archive.string() + ".list";
  EXPECT_EQ(Python("import sys, zipfile\n"
                   "open(sys.argv[2], 'w').write(''.join(n + '\\n' for n in zipfile.ZipFile(sys.argv[1]).namelist()))\n",
                   {archive.string(), list.string()}),
            0);
  std::vector<std::string> names;
  std::istringstream in(ReadFile(list));
  for (std::string line; std::getline(in, line);) names.push_back(line);
  fs::remove(list);
  return names;
}

// The progress log that extracting the entries in this order writes.
std::string ExpectedLog(const std::vector<std::string> &names) {
  std::string log;
  for (const std::string &name : names)
    log += (name.back() == '/' ? " Creating directory " : "  Extracting file ") + name + "\r\n";
  return log + "Done\r\n";
}

mode_t Umask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

uint32_t Mode(const fs::path &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (uint32_t)(st.st_mode & 07777) : 0xFFFFFFFF;
}

std::string RegexQuote(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (std::strchr("\\^$.|?*+()[]{}", c)) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

class Extraction : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    ChooseInstallationDirectory(base.string());
  }
  void TearDown() override {
    ExtractSetFreeSpaceQuery(nullptr);
    SetupTest::TearDown();
  }
  fs::path Archive() const { return work / "OrmelisPlayer.zip"; }
};

TEST_F(Extraction, InfoZipArchiveUnpacksByteForByteWithItsProgress) {
  const fs::path src = root / "src";
  WriteFile(src / "stored/random.bin", RandomBytes(10000, 1));
  WriteFile(src / "stored/more/text.txt", Text(5000));
  WriteFile(src / "deflated/text.txt", Text(100000));
  WriteFile(src / "deflated/sub/deep.txt", Text(70000));
  WriteFile(src / "empty.txt", "");
  fs::create_directories(src / "emptydir");
  WriteFile(src / "script.sh", "#!/bin/sh\necho setup\n");
  fs::permissions(src / "script.sh", fs::perms(0750));
  ASSERT_EQ(RunProgram({"zip", "-q", "-r", "-0", Archive().string(), "stored"}, src), 0);
  ASSERT_EQ(RunProgram({"zip", "-q", "-r", "-9", Archive().string(), "deflated", "empty.txt", "emptydir", "script.sh"}, src),
            0);
  // An entry that exists already is replaced, mode and all.
  WriteFile(Installation() / "deflated/text.txt", "older contents");
  fs::permissions(Installation() / "deflated/text.txt", fs::perms(0600));

  ASSERT_EQ(CopyProductFiles(nullptr), 1u);
  EXPECT_TRUE(seen.errors.empty());
  EXPECT_TRUE(seen.ends.empty());
  EXPECT_EQ(Tree(Installation()), Tree(src));
  EXPECT_EQ(Mode(Installation() / "script.sh"), 0750u & ~Umask());
  EXPECT_EQ(Mode(Installation() / "deflated/text.txt"), Mode(src / "deflated/text.txt"));

  const std::vector<std::string> names = ListZip(Archive());
  ASSERT_EQ(names.back(), "script.sh");
  EXPECT_EQ(SetupState.progressLog, ExpectedLog(names));
  // What the copy dialog shows leaves the last line end out.
  EXPECT_EQ(seen.shownLog + "\r\n", SetupState.progressLog);
  ASSERT_FALSE(seen.bars.empty());
  EXPECT_EQ(seen.bars.back(), std::make_pair(100u, 100u));
  EXPECT_EQ(seen.bars.front(), std::make_pair(0u, 0u));
  for (size_t i = 1; i < seen.bars.size(); i++) EXPECT_GE(seen.bars[i].first, seen.bars[i - 1].first);
  // One message is taken per progress call: per directory, and per chunk and end of every file.
  size_t directories = 0;
  for (const std::string &name : names) directories += name.back() == '/';
  EXPECT_EQ((size_t)seen.dispatched, seen.bars.size() + directories);
}

TEST_F(Extraction, PythonArchiveUnpacksWithDirectoriesMadeAndModesSet) {
  const std::string big = RandomBytes(20000, 2);
  const std::vector<PyEntry> entries = {
      {"top.txt", Text(3000), false},
      {"a/b/c.txt", Text(50000), true},   // no entries for its directories
      {"empty", "", true},
      {"emptydir/", "", false},
      {"win\\style.txt", big, true},      // a backslash separates as "/" does
      {"engine/OrmelisPlayer", "\x7f" "ELF", true},
      {"unix.sh", "#!/bin/sh\n", true, 0100750},
      {"last.bin", big, true},
  };
  ASSERT_TRUE(WritePythonZip(Archive(), entries));

  ASSERT_EQ(CopyProductFiles(nullptr), 1u);
  EXPECT_TRUE(seen.errors.empty());
  std::map<std::string, std::string> expected = {
      {"top.txt", Text(3000)},   {"a", "dir"},      {"a/b", "dir"},       {"a/b/c.txt", Text(50000)},
      {"empty", ""},             {"emptydir", "dir"}, {"win", "dir"},     {"win/style.txt", big},
      {"engine", "dir"},         {"engine/OrmelisPlayer", "\x7f" "ELF"}, {"unix.sh", "#!/bin/sh\n"},
      {"last.bin", big},
  };
  EXPECT_EQ(Tree(Installation()), expected);
  const mode_t mask = Umask();
  EXPECT_EQ(Mode(Installation() / "top.txt"), 0644u & ~mask);
  EXPECT_EQ(Mode(Installation() / "engine/OrmelisPlayer"), 0755u & ~mask);
  EXPECT_EQ(Mode(Installation() / "unix.sh"), 0750u & ~mask);

  std::vector<std::string> names;
  for (const PyEntry &e : entries) names.push_back(e.name);
  EXPECT_EQ(SetupState.progressLog, ExpectedLog(names));
  EXPECT_EQ(seen.bars.back(), std::make_pair(100u, 100u));
}

// The fractions each progress call reports.
struct Call {
  uint32_t kind;
  std::string name;
  double total, file;
};
std::vector<Call> calls;
void RecordCall(uint32_t kind, const char *name, double total, double file, void *) {
  calls.push_back({kind, name, total, file});
}

TEST_F(Extraction, ProgressCallsFollowTheChunksAndNeverDivideByZero) {
  calls.clear();
  ASSERT_TRUE(WritePythonZip(Archive(), {{"a.bin", std::string(5000, 'a')}, {"b.bin", std::string(3192, 'b')}}));
  ASSERT_EQ(ExtractArchive("OrmelisPlayer.zip", Installation().string(), RecordCall, nullptr), 1u);
  // 5,000 bytes: before the first chunk, before the second, before the read that ends it.
  const std::vector<std::pair<double, double>> expected = {
      {0, 0}, {4096 / 8192.0, 4096 / 5000.0}, {5000 / 8192.0, 1}, {5000 / 8192.0, 0}, {1, 1}};
  ASSERT_EQ(calls.size(), expected.size());
  for (size_t i = 0; i < calls.size(); i++) {
    EXPECT_DOUBLE_EQ(calls[i].total, expected[i].first) << i;
    EXPECT_DOUBLE_EQ(calls[i].file, expected[i].second) << i;
  }

  // An archive of nothing but empty files and a directory: every fraction 0.
  calls.clear();
  ASSERT_TRUE(WritePythonZip(Archive(), {{"none", ""}, {"dir/", "", false}, {"nil", "", false}}));
  ASSERT_EQ(ExtractArchive("OrmelisPlayer.zip", Installation().string(), RecordCall, nullptr), 1u);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].kind, (uint32_t)ExtractDirectoryEntry);
  for (const Call &call : calls) {
    EXPECT_EQ(call.total, 0.0) << call.name;
    EXPECT_EQ(call.file, 0.0) << call.name;
  }
}

uint64_t FreeBytes = 0;
uint32_t FakeFreeSpace(const char *, uint64_t *bytes) {
  *bytes = FreeBytes;
  return 1;
}

TEST_F(Extraction, FreeSpaceCountsEveryEntryInWholeUnits) {
  // 1, 32,768 and 32,769 bytes need 32,768 + 32,768 + 65,536 bytes.
  ASSERT_TRUE(WritePythonZip(Archive(), {{"one", "1"}, {"unit", std::string(32768, 'u')}, {"more", std::string(32769, 'm')}}));
  ExtractSetFreeSpaceQuery(FakeFreeSpace);
  FreeBytes = 131071;
  EXPECT_EQ(CopyProductFiles(nullptr), 0u);
  EXPECT_EQ(seen.errors, std::vector<std::string>{"Insufficient harddisk memory !"});
  EXPECT_EQ(seen.ends, std::vector<uint32_t>{SetupExitError});
  EXPECT_EQ(Tree(Installation()), (std::map<std::string, std::string>{
                                      {"Uinstall.txt", "dir://" + (base / "Brask-Software").string() + "\r\n"}}));

  SetupResetState();
  seen = Seen();
  ChooseInstallationDirectory(base.string());
  fs::remove(Installation() / "Uinstall.txt");
  FreeBytes = 131072;
  EXPECT_EQ(CopyProductFiles(nullptr), 1u);
  EXPECT_TRUE(seen.errors.empty());
  EXPECT_EQ(Tree(Installation()).size(), 3u);
}

// A failing copy: the archive the case writes, the message of the error box.
struct Failure {
  const char *label;
  void (*write)(const fs::path &archive, const fs::path &installation);
  std::string message;  // "<inst>" stands for the installation directory
};

void Refused(const fs::path &archive, const std::string &name) {
  ASSERT_TRUE(WritePythonZip(archive, {{name, "outside!"}}));
}

// Flips a byte in the data of the archive's first entry.
void DamageFirstEntry(const fs::path &archive) {
  std::string bytes = ReadFile(archive);
  ASSERT_GT(bytes.size(), 30u);
  const size_t nameLength = (uint8_t)bytes[26] | (uint8_t)bytes[27] << 8;
  const size_t extraLength = (uint8_t)bytes[28] | (uint8_t)bytes[29] << 8;
  bytes[30 + nameLength + extraLength + 100] ^= 0x5A;
  WriteFile(archive, bytes);
}

// Makes both headers of the first entry promise 256 bytes more than its stream holds.
void LengthenFirstEntry(const fs::path &archive) {
  std::string bytes = ReadFile(archive);
  const size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  for (size_t at : {size_t(22 + 1), central + 24 + 1}) bytes[at] = (char)((uint8_t)bytes[at] + 1);
  WriteFile(archive, bytes);
}

// Breaks the signature of the second entry's record in the central directory.
void DamageSecondRecord(const fs::path &archive) {
  std::string bytes = ReadFile(archive);
  const size_t second = bytes.find("PK\x01\x02", bytes.find("PK\x01\x02") + 4);
  ASSERT_NE(second, std::string::npos);
  bytes[second + 3] = 9;
  WriteFile(archive, bytes);
}

const Failure failures[] = {
    {"dot-dot", [](const fs::path &a, const fs::path &) { Refused(a, "../x"); },
     "Failed to extract ../x: the entry leads outside the installation directory"},
    {"climbing", [](const fs::path &a, const fs::path &) { Refused(a, "a/../../x"); },
     "Failed to extract a/../../x: the entry leads outside the installation directory"},
    {"backslash dot-dot", [](const fs::path &a, const fs::path &) { Refused(a, "..\\x"); },
     "Failed to extract ..\\x: the entry leads outside the installation directory"},
    {"absolute", [](const fs::path &a, const fs::path &) { Refused(a, "/abs"); },
     "Failed to extract /abs: the entry leads outside the installation directory"},
    {"backslash absolute", [](const fs::path &a, const fs::path &) { Refused(a, "\\abs"); },
     "Failed to extract \\abs: the entry leads outside the installation directory"},
    {"drive", [](const fs::path &a, const fs::path &) { Refused(a, "C:x"); },
     "Failed to extract C:x: the entry leads outside the installation directory"},
    {"symbolic link",
     [](const fs::path &a, const fs::path &) { ASSERT_TRUE(WritePythonZip(a, {{"x", "../../../x", false, 0120777}})); },
     "Failed to extract x: the entry leads outside the installation directory"},
    {"stored CRC",
     [](const fs::path &a, const fs::path &) {
       ASSERT_TRUE(WritePythonZip(a, {{"x", RandomBytes(3000, 3), false}}));
       DamageFirstEntry(a);
     },
     "Failed to uncompress file <inst>/x"},
    {"deflated data",
     [](const fs::path &a, const fs::path &) {
       ASSERT_TRUE(WritePythonZip(a, {{"x", Text(30000), true}}));
       DamageFirstEntry(a);
     },
     "Failed to uncompress file <inst>/x"},
    {"data shorter than its entry says",
     [](const fs::path &a, const fs::path &) {
       ASSERT_TRUE(WritePythonZip(a, {{"x", Text(3000), true}}));
       LengthenFirstEntry(a);
     },
     "Failed to uncompress file <inst>/x"},
    // The walk over the entries stops at the damage: no partial copy passes as a whole one.
    {"damaged directory record",
     [](const fs::path &a, const fs::path &) {
       ASSERT_TRUE(WritePythonZip(a, {{"x", "first"}, {"y", "second"}}));
       DamageSecondRecord(a);
     },
     "Failed to get file information"},
    {"no entry", [](const fs::path &a, const fs::path &) { ASSERT_TRUE(WritePythonZip(a, {})); },
     "Failed to extract first file, maybe zip is empty"},
    {"no archive", [](const fs::path &, const fs::path &) {}, "Failed to open zip file OrmelisPlayer.zip"},
    {"no zip archive", [](const fs::path &a, const fs::path &) { WriteFile(a, Text(1000)); },
     "Failed to open zip file OrmelisPlayer.zip"},
    // Links already below the installation directory are never followed.
    {"link on the way",
     [](const fs::path &a, const fs::path &inst) {
       fs::create_directory_symlink(inst.parent_path().parent_path().parent_path() / "outside", inst / "sub");
       ASSERT_TRUE(WritePythonZip(a, {{"sub/x", "through the link"}}));
     },
     "Failed to create file <inst>/sub/x"},
    {"link as the file",
     [](const fs::path &a, const fs::path &inst) {
       fs::create_symlink(inst.parent_path().parent_path().parent_path() / "outside/kept", inst / "x");
       ASSERT_TRUE(WritePythonZip(a, {{"x", "through the link"}}));
     },
     "Failed to create file <inst>/x"},
};

std::string Expand(std::string message, const fs::path &installation) {
  const size_t at = message.find("<inst>");
  if (at != std::string::npos) message.replace(at, 6, installation.string());
  return message;
}

// Every failure ends the program through the error box with exit code 2 and its message; nothing
// of a refused entry is written anywhere, and the uninstall log still is.
TEST_F(Extraction, FailuresEndThroughTheErrorBoxWithExitCode2) {
  const fs::path outside = root / "outside";
  for (const Failure &failure : failures) {
    SCOPED_TRACE(failure.label);
    fs::remove_all(Installation());
    fs::remove_all(outside);
    fs::remove(Archive());
    fs::create_directories(Installation());
    WriteFile(outside / "kept", "kept");
    failure.write(Archive(), Installation());
    const auto before = Tree(root.Dir());
    const std::string message = Expand(failure.message, Installation());
    EXPECT_EXIT(
        {
          UseOwnInterfaceInChild();
          CopyProductFiles(nullptr);
        },
        ::testing::ExitedWithCode(2), RegexQuote("Brask-Software, Ormelis Player Installer: " + message));
    auto after = Tree(root.Dir());
    EXPECT_EQ(after.erase((Installation() / "Uinstall.txt").lexically_relative(root.Dir()).string()), 1u);
    EXPECT_EQ(ReadFile(Installation() / "Uinstall.txt"), "dir://" + (base / "Brask-Software").string() + "\r\n");
    // Not even the data of an entry that failed its check stays.
    EXPECT_EQ(after, before);
    EXPECT_EQ(ReadFile(outside / "kept"), "kept");
    EXPECT_FALSE(fs::exists("/abs"));
  }
}

// The copy dialog's Cancel answered with Yes writes the log and ends the program in the middle
// of the copy, with exit code 1.
TEST_F(Extraction, CancelDuringTheCopyEndsItWithTheOneLineLog) {
  ASSERT_TRUE(WritePythonZip(Archive(), {{"a", Text(20000)}, {"b", Text(20000)}}));
  seen.onDispatch = [](int count) {
    if (count == 3) {
      WriteUninstallLog();
      EndSetup(SetupExitCancelled);
    }
  };
  EXPECT_EQ(CopyProductFiles(nullptr), 0u);
  EXPECT_EQ(seen.ends, std::vector<uint32_t>{SetupExitCancelled});
  EXPECT_TRUE(seen.errors.empty());
  EXPECT_EQ(seen.dispatched, 3);
  EXPECT_EQ(ReadFile(Installation() / "Uinstall.txt"), "dir://" + (base / "Brask-Software").string() + "\r\n");
  EXPECT_FALSE(fs::exists(Installation() / "b"));
  // Nor "a", which was whole when the copy ended, nor a temporary file of either.
  EXPECT_EQ(Tree(Installation()).size(), 1u);
}

// Flips a byte in the data of the archive's last entry.
void DamageLastEntry(const fs::path &archive) {
  std::string bytes = ReadFile(archive);
  const size_t local = bytes.rfind("PK\x03\x04");
  ASSERT_NE(local, std::string::npos);
  const size_t nameLength = (uint8_t)bytes[local + 26] | (uint8_t)bytes[local + 27] << 8;
  const size_t extraLength = (uint8_t)bytes[local + 28] | (uint8_t)bytes[local + 29] << 8;
  bytes[local + 30 + nameLength + extraLength + 100] ^= 0x5A;
  WriteFile(archive, bytes);
}

int CancelAt = 0;

// A second copy into an installation replaces its files only once the whole archive was
// extracted: a cancel or a damaged entry in the middle leaves the first copy's files as they
// were, with no temporary file beside them; a whole copy replaces every one.
TEST_F(Extraction, ASecondCopyReplacesTheOldFilesOnlyWhenItIsWhole) {
  ASSERT_TRUE(WritePythonZip(Archive(), {{"a.txt", Text(9000)}, {"dir/b.bin", RandomBytes(20000, 4), false},
                                         {"c.bin", RandomBytes(500, 5), false}}));
  ASSERT_EQ(CopyProductFiles(nullptr), 1u);
  const auto first = Tree(Installation());
  ASSERT_EQ(first.size(), 4u);

  // a.txt takes 3 progress calls, b.bin 9: the 13th is the first of c.bin.
  const std::vector<PyEntry> second = {{"a.txt", Text(5000) + "second"},
                                       {"dir/b.bin", RandomBytes(30000, 6), false},
                                       {"c.bin", RandomBytes(3000, 7), false}};
  const struct {
    const char *label;
    int cancelAt;
    bool damaged;
    std::vector<std::string> errors;
  } cases[] = {
      {"cancelled in the last entry", 13, false, {}},
      {"last entry damaged", 0, true, {"Failed to uncompress file " + (Installation() / "c.bin").string()}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    SetupResetState();
    seen = Seen();
    ChooseInstallationDirectory(base.string());
    ASSERT_TRUE(WritePythonZip(Archive(), second));
    if (c.damaged) DamageLastEntry(Archive());
    CancelAt = c.cancelAt;
    seen.onDispatch = [](int count) {
      if (count == CancelAt) EndSetup(SetupExitCancelled);
    };
    EXPECT_EQ(CopyProductFiles(nullptr), 0u);
    EXPECT_EQ(seen.errors, c.errors);
    EXPECT_EQ(seen.ends.size(), 1u);
    auto after = Tree(Installation());
    after.erase("Uinstall.txt");
    EXPECT_EQ(after, first);
  }

  SetupResetState();
  seen = Seen();
  ChooseInstallationDirectory(base.string());
  ASSERT_TRUE(WritePythonZip(Archive(), second));
  ASSERT_EQ(CopyProductFiles(nullptr), 1u);
  auto after = Tree(Installation());
  after.erase("Uinstall.txt");
  EXPECT_EQ(after, (std::map<std::string, std::string>{{"a.txt", second[0].data},
                                                       {"dir", "dir"},
                                                       {"dir/b.bin", second[1].data},
                                                       {"c.bin", second[2].data}}));
}

// Walks into the directory one part at a time, so that paths longer than the system takes
// whole can be read; the file's bytes, or "<missing>".
std::string ReadBelow(const fs::path &directory, const std::string &relative) {
  const fs::path start = fs::current_path();
  std::string result = "<missing>";
  if (chdir(directory.c_str()) == 0) {
    std::string rest = relative;
    size_t slash;
    bool ok = true;
    while (ok && (slash = rest.find('/')) != std::string::npos) {
      ok = chdir(rest.substr(0, slash).c_str()) == 0;
      rest = rest.substr(slash + 1);
    }
    if (ok && fs::exists(rest)) result = ReadFile(rest);
  }
  fs::current_path(start);
  return result;
}

TEST_F(Extraction, LongNamesAreExtractedWholeOrRefusedByTheSystem) {
  // 4,095 characters in parts of 200 that the system takes one at a time.
  std::string name;
  while (name.size() + 201 < 4095) name += std::string(200, 'd') + "/";
  name += std::string(4095 - name.size(), 'f');
  ASSERT_EQ(name.size(), 4095u);
  ASSERT_TRUE(WritePythonZip(Archive(), {{name, "deep"}}));
  ASSERT_EQ(CopyProductFiles(nullptr), 1u);
  EXPECT_TRUE(seen.errors.empty());
  EXPECT_EQ(ReadBelow(Installation(), name), "deep");
  EXPECT_EQ(SetupState.progressLog, "  Extracting file " + name + "\r\nDone\r\n");

  // A part longer than a file name may be: the step's own message, with the whole path.
  SetupResetState();
  seen = Seen();
  ChooseInstallationDirectory(base.string());
  const std::string tooLong = std::string(300, 'n');
  ASSERT_TRUE(WritePythonZip(Archive(), {{tooLong, "x"}}));
  EXPECT_EQ(CopyProductFiles(nullptr), 0u);
  EXPECT_EQ(seen.errors, std::vector<std::string>{"Failed to create file " + (Installation() / tooLong).string()});
}

}  // namespace
}  // namespace installer_test
