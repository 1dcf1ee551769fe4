// The copy step: a size pass over every entry with the free-space check, then the extraction pass,
// 4,096 bytes at a time, every entry kept inside the installation directory and its CRC checked.
// Files are written under temporary names and take their own names together once every entry
// was extracted whole, so that a failed or cancelled copy leaves an earlier installation as it
// was, and a program that maps one of its files (a font in use) never sees it cut short.
#include "Install/extract.h"

#include <memory>
#include <vector>

#include "Install/settings.h"
#include "Install/setup.h"
#include "platform/shell/shell.h"
#include "platform/zip/zip.h"

namespace {

constexpr uint32_t ChunkBytes = 4096;
constexpr uint64_t SpaceUnit = 32768;  // every entry is counted in whole units of this size

FreeSpaceQuery QueryFreeSpace = PLAT_GetFreeDiskBytes;

// Unix file types in the high half of an entry's external attributes.
constexpr uint32_t UnixTypeMask = 0170000, UnixSymbolicLink = 0120000;

struct ArchiveCloser {
  void operator()(PLAT_ZipArchive *archive) const { PLAT_ZipClose(archive); }
};
struct TargetCloser {
  void operator()(PLAT_ZipTarget *target) const { PLAT_ZipCloseTarget(target); }
};

// The files of the extraction under way, under their temporary names, in the archive's order.
struct StagedFile {
  PLAT_ZipOutput *output;
  std::string targetPath;
};
std::vector<StagedFile> Staged;

// Discards what the extraction staged when it ends before its files took their names.
struct StagingGuard {
  StagingGuard() { ExtractDiscardStagedFiles(); }
  ~StagingGuard() { ExtractDiscardStagedFiles(); }
};

// Every staged file takes its own name: 1, or the error box for the first that cannot.
uint32_t CommitStagedFiles() {
  for (size_t i = 0; i < Staged.size(); i++) {
    PLAT_ZipOutput *output = Staged[i].output;
    Staged[i].output = nullptr;
    if (!PLAT_ZipCommitFile(output)) return ShowSetupError("Failed to create file %s", Staged[i].targetPath.c_str());
  }
  Staged.clear();
  return 1;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// An entry name that would lead out of the target directory: one that begins with a separator
// or a drive letter and a colon, or has a part "..".
bool LeadsOutside(const std::string &name) {
  if (name.empty()) return false;
  if (IsSeparator(name[0])) return true;
  const char first = name[0];
  if (name.size() >= 2 && name[1] == ':' && ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')))
    return true;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); i++) {
    if (i < name.size() && !IsSeparator(name[i])) continue;
    if (i - start == 2 && name[start] == '.' && name[start + 1] == '.') return true;
    start = i + 1;
  }
  return false;
}

// The name with "/" for every separator.
std::string RelativePath(const std::string &name) {
  std::string path = name;
  for (char &c : path)
    if (c == '\\') c = '/';
  return path;
}

// The permission bits an extracted file gets: those of an entry made on a Unix system, else
// 0644, and 0755 for the engine program.
uint32_t FileMode(const PLAT_ZipEntryInfo &info, const std::string &relativePath) {
  const uint32_t bits = (info.externalAttributes >> 16) & 0777;
  if (info.madeOnSystem == PLAT_ZipMadeOnUnix && bits != 0) return bits;
  return relativePath == InstallerSettings.engineProgram ? 0755 : 0644;
}

bool IsSymbolicLink(const PLAT_ZipEntryInfo &info) {
  return info.madeOnSystem == PLAT_ZipMadeOnUnix && ((info.externalAttributes >> 16) & UnixTypeMask) == UnixSymbolicLink;
}

double Fraction(uint64_t part, uint64_t whole) { return whole ? (double)part / (double)whole : 0.0; }

// Closes the current entry when the extraction of it ends early.
struct OpenEntry {
  PLAT_ZipArchive *archive;
  bool open = true;
  ~OpenEntry() {
    if (open) PLAT_ZipCloseEntry(archive);
  }
  uint32_t Close() {
    open = false;
    return PLAT_ZipCloseEntry(archive);
  }
};

// The size pass: the total and the required bytes of every entry, each opened once.
uint32_t SumEntrySizes(PLAT_ZipArchive *archive, uint64_t *totalBytes, uint64_t *requiredBytes) {
  for (;;) {
    if (!PLAT_ZipOpenEntry(archive)) return ShowSetupError("Failed to open current file in zip file");
    OpenEntry entry{archive};
    PLAT_ZipEntryInfo info;
    if (!PLAT_ZipEntryInformation(archive, &info)) return ShowSetupError("Failed to get file information");
    *totalBytes += info.uncompressedSize;
    *requiredBytes += (info.uncompressedSize + SpaceUnit - 1) / SpaceUnit * SpaceUnit;
    entry.Close();
    const uint32_t next = PLAT_ZipNextEntry(archive);
    if (next == PLAT_ZipEndOfList) return 1;
    if (next != PLAT_ZipNextFound) return ShowSetupError("Failed to get file information");
  }
}

}  // namespace

void ExtractDiscardStagedFiles() {
  for (StagedFile &file : Staged) PLAT_ZipDiscardFile(file.output);
  Staged.clear();
}

void ExtractSetFreeSpaceQuery(FreeSpaceQuery query) { QueryFreeSpace = query ? query : PLAT_GetFreeDiskBytes; }

uint32_t ExtractProductArchive(void *copyDialog) {
  uint32_t result = ExtractArchive(InstallerSettings.productArchive, SetupState.installationDirectory,
                                   ExtractionProgress, copyDialog);
  AddProgressText("Done\n");
  return result;
}

uint32_t ExtractArchive(const char *archiveName, const std::string &targetDirectory, ExtractionCallback callback,
                        void *parameter) {
  std::unique_ptr<PLAT_ZipArchive, ArchiveCloser> archive(PLAT_ZipOpen(archiveName));
  if (!archive) return ShowSetupError("Failed to open zip file %s", archiveName);
  if (!PLAT_ZipFirstEntry(archive.get())) return ShowSetupError("Failed to extract first file, maybe zip is empty");

  uint64_t totalBytes = 0, requiredBytes = 0;
  if (!SumEntrySizes(archive.get(), &totalBytes, &requiredBytes)) return 0;
  uint64_t freeBytes = 0;
  if (QueryFreeSpace(targetDirectory.c_str(), &freeBytes) && requiredBytes > freeBytes)
    return ShowSetupError("Insufficient harddisk memory !");

  if (!PLAT_ZipFirstEntry(archive.get())) return ShowSetupError("Failed to extract first file, maybe zip is empty");
  std::unique_ptr<PLAT_ZipTarget, TargetCloser> target(PLAT_ZipOpenTarget(targetDirectory.c_str()));
  // Declared after the target, which the staged files need until they are discarded.
  StagingGuard staging;
  uint64_t bytesDone = 0;
  for (;;) {
    if (!ExtractCurrentEntry(archive.get(), targetDirectory, target.get(), callback, totalBytes, &bytesDone, parameter))
      return 0;
    const uint32_t next = PLAT_ZipNextEntry(archive.get());
    if (next == PLAT_ZipEndOfList) break;
    if (next != PLAT_ZipNextFound) return ShowSetupError("Failed to get file information");
  }
  return CommitStagedFiles();
}

uint32_t ExtractCurrentEntry(PLAT_ZipArchive *archive, const std::string &targetDirectory, PLAT_ZipTarget *target,
                             ExtractionCallback callback, uint64_t totalBytes, uint64_t *bytesDone, void *parameter) {
  if (!PLAT_ZipOpenEntry(archive)) return ShowSetupError("Failed to open current file in zip file");
  OpenEntry entry{archive};
  PLAT_ZipEntryInfo info;
  if (!PLAT_ZipEntryInformation(archive, &info)) return ShowSetupError("Failed to get file information");
  const char *name = info.name.c_str();
  if (LeadsOutside(info.name) || IsSymbolicLink(info))
    return ShowSetupError("Failed to extract %s: the entry leads outside the installation directory", name);

  const std::string relative = RelativePath(info.name);
  const std::string targetPath = targetDirectory + "/" + relative;
  if (!relative.empty() && relative.back() == '/') {
    // A directory that cannot be made shows when a file is to go into it.
    if (target) PLAT_ZipMakeDirectories(target, relative.c_str());
    callback(ExtractDirectoryEntry, name, 0.0, 0.0, parameter);
    entry.Close();
    return SetupState.ended ? 0 : 1;
  }

  PLAT_ZipOutput *output = target ? PLAT_ZipCreateFile(target, relative.c_str(), FileMode(info, relative)) : nullptr;
  if (!output) return ShowSetupError("Failed to create file %s", targetPath.c_str());
  // From here on the end of the program, the error box's included, discards it.
  Staged.push_back({output, targetPath});
  uint64_t entryBytes = 0;
  char chunk[ChunkBytes];
  for (;;) {
    callback(ExtractFileEntry, name, Fraction(*bytesDone, totalBytes), Fraction(entryBytes, info.uncompressedSize),
             parameter);
    // The user ended the program from the copy dialog, which discarded the staged files (only a
    // test's end hook comes back here).
    if (SetupState.ended) return 0;
    const int64_t count = PLAT_ZipReadEntry(archive, chunk, ChunkBytes);
    if (count < 0) return ShowSetupError("Failed to uncompress file %s", targetPath.c_str());
    if (count == 0) break;
    if (!PLAT_ZipWriteFile(output, chunk, (uint32_t)count))
      return ShowSetupError("Failed to write file %s", targetPath.c_str());
    entryBytes += (uint64_t)count;
    *bytesDone += (uint64_t)count;
  }
  if (!PLAT_ZipFinishFile(output)) return ShowSetupError("Failed to write file %s", targetPath.c_str());
  // The data must be whole and sound: as long as the entry says, with its CRC.
  if (!entry.Close() || entryBytes != info.uncompressedSize)
    return ShowSetupError("Failed to uncompress file %s", targetPath.c_str());
  return 1;
}

void ExtractionProgress(uint32_t kind, const char *entryName, double totalFraction, double fileFraction,
                        void *copyDialog) {
  if (kind == ExtractDirectoryEntry) {
    AddProgressText(" Creating directory %s\n", entryName);
  } else {
    if (fileFraction == 0.0) AddProgressText("  Extracting file %s\n", entryName);
    SetupSetProgressBars(copyDialog, (uint32_t)(totalFraction * 100.0), (uint32_t)(fileFraction * 100.0));
  }
  SetupDispatchOneMessage();
}
