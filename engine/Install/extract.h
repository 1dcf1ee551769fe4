// The copy step: the product archive unpacked into the installation directory, with a check of
// the free space first and the progress reported per chunk.
#pragma once
#include <cstdint>
#include <string>

struct PLAT_ZipArchive;
struct PLAT_ZipTarget;

// Kinds of progress call.
enum : uint32_t { ExtractFileEntry = 0, ExtractDirectoryEntry = 1 };
// Called for a directory entry once (both fractions 0), for a file before every chunk that is
// read: the first time with file fraction 0, the last time with the fraction of the whole entry.
typedef void (*ExtractionCallback)(uint32_t kind, const char *entryName, double totalFraction, double fileFraction,
                                   void *parameter);

// The product archive into the installation directory, with the copy dialog's progress; then
// "Done" in the progress log, whatever the result.
uint32_t ExtractProductArchive(void *copyDialog);
// Every entry of the archive into the target directory: 1 when all were extracted, each file
// then replacing the old one of its name at once. Failures go to the error box; on a failure or
// a cancel no old file is changed and no temporary file stays.
uint32_t ExtractArchive(const char *archiveName, const std::string &targetDirectory, ExtractionCallback callback,
                        void *parameter);
// The current entry of the open archive below the target (null when the target directory
// cannot be opened); bytesDone counts on over all entries. A file is staged under a temporary
// name: it takes its own name when ExtractArchive has extracted every entry.
uint32_t ExtractCurrentEntry(PLAT_ZipArchive *archive, const std::string &targetDirectory, PLAT_ZipTarget *target,
                             ExtractionCallback callback, uint64_t totalBytes, uint64_t *bytesDone, void *parameter);
// The copy dialog's progress: the progress log's line per directory and per file, the two
// bars, and one waiting message dispatched.
void ExtractionProgress(uint32_t kind, const char *entryName, double totalFraction, double fileFraction,
                        void *copyDialog);

// Removes the files that the extraction under way has staged; the old files stay as they were.
// The end of the program calls it, so that a cancel in the middle of the copy leaves nothing.
void ExtractDiscardStagedFiles();

// The free-space question of the size pass (the platform's by default; tests give their own).
typedef uint32_t (*FreeSpaceQuery)(const char *directory, uint64_t *bytes);
void ExtractSetFreeSpaceQuery(FreeSpaceQuery query);
