// Zip archives for the setup program: reading an archive's entries through minizip, and writing
// extracted entries below a target directory without ever leaving it.
#pragma once
#include <cstdint>
#include <string>

// An open archive; one entry of it is current at a time.
struct PLAT_ZipArchive;

// The systems an entry can be made on (the high byte of its "version made by").
enum : uint32_t { PLAT_ZipMadeOnMsDos = 0, PLAT_ZipMadeOnUnix = 3 };

struct PLAT_ZipEntryInfo {
  std::string name;             // as stored, separators kept
  uint64_t uncompressedSize;
  uint32_t externalAttributes;  // on Unix the file's mode in the high 16 bits
  uint32_t madeOnSystem;        // PLAT_ZipMadeOn...
};

// Null when the file cannot be opened or is no zip archive.
PLAT_ZipArchive *PLAT_ZipOpen(const char *fileName);
// Closes the archive and its current entry; null is ignored.
void PLAT_ZipClose(PLAT_ZipArchive *archive);

// Makes the first entry current: 0 when there is none.
uint32_t PLAT_ZipFirstEntry(PLAT_ZipArchive *archive);
// The step to the next entry.
enum : uint32_t { PLAT_ZipNextFound = 1, PLAT_ZipEndOfList = 0, PLAT_ZipNextFailed = 2 };
uint32_t PLAT_ZipNextEntry(PLAT_ZipArchive *archive);
// The current entry's information, its whole name however long; 0 when it cannot be read.
uint32_t PLAT_ZipEntryInformation(PLAT_ZipArchive *archive, PLAT_ZipEntryInfo *info);

// Opens the current entry's data for reading.
uint32_t PLAT_ZipOpenEntry(PLAT_ZipArchive *archive);
// Reads up to size bytes of the open entry's uncompressed data: the count, 0 at its end, or a
// negative count when the data cannot be read or uncompressed.
int64_t PLAT_ZipReadEntry(PLAT_ZipArchive *archive, void *buffer, uint32_t size);
// Closes the open entry: 0 when it was read to its end and its CRC does not match (or the close
// fails), else 1.
uint32_t PLAT_ZipCloseEntry(PLAT_ZipArchive *archive);

// A directory that extracted entries are written below. Paths given to it are relative, with
// "/" as separator; no part of them is ever followed through a symbolic link, and directories
// along them are made as needed (mode 0777 less the umask).
struct PLAT_ZipTarget;
// Opens the directory (itself found as the path says, links included); null when it is none.
PLAT_ZipTarget *PLAT_ZipOpenTarget(const char *directory);
void PLAT_ZipCloseTarget(PLAT_ZipTarget *target);
// Makes every directory of the relative path: 0 when one cannot be made or is no directory.
uint32_t PLAT_ZipMakeDirectories(PLAT_ZipTarget *target, const char *relativePath);

// A file being written below a target. It is written under a temporary name in its directory
// and takes its own name only when it is committed, replacing a file of that name in one step:
// until then the old file stays as it was, and a process that maps or reads the old file keeps
// seeing the old contents after it. The target must outlive its files.
struct PLAT_ZipOutput;
// Creates the temporary file with the permission bits (0777 at most, less the umask), making
// the path's directories first; null on failure, and when something other than a regular file
// (a link, a directory) already has the name.
PLAT_ZipOutput *PLAT_ZipCreateFile(PLAT_ZipTarget *target, const char *relativePath, uint32_t mode);
// Writes all bytes: 0 on failure.
uint32_t PLAT_ZipWriteFile(PLAT_ZipOutput *output, const void *data, uint32_t size);
// Ends the writing: 0 when the last bytes could not be written. The file keeps its temporary
// name until it is committed or discarded.
uint32_t PLAT_ZipFinishFile(PLAT_ZipOutput *output);
// The written file takes its own name, replacing the old file of that name: 0 when it cannot
// (its temporary file is then removed). The output is freed either way.
uint32_t PLAT_ZipCommitFile(PLAT_ZipOutput *output);
// Removes the temporary file and frees the output; an old file of the name stays as it was.
// Null is ignored.
void PLAT_ZipDiscardFile(PLAT_ZipOutput *output);
