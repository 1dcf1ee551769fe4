// The script scrambler: the scrambled-file marker, the multipliers and word transforms of writer and reader, the script keys, the writer of scrambled files, and writing a script file whole.
#pragma once
#include <cstdint>

// Scrambling keeps a script from being read as plain text; it is obfuscation, not encryption:
// anyone with the program can undo it. A scrambled file is the marker (4 bytes, most
// significant first) followed by the text as 32-bit little-endian words, each transformed on
// its own with the key:
//   writer  w -> w * C * C + C * k
//   reader  v -> v * D * D - D * k      (D * C = 1 modulo 2^32)
// All arithmetic is modulo 2^32. The multipliers and the default script key are kept as stored
// words and factors and prepared once per process, on first use; a restart of the language
// module never prepares them again, so a file scrambled by any run reads in every later one.

// Prepares the multipliers and the default key unless they are prepared already; the language
// module's start-up calls it, and everything below makes sure of it itself. 1.
uint32_t ISP_PrepareScrambler();
// The marker that opens every scrambled script file.
uint32_t ISP_ScrambledFileMarker();
// 1 when the four bytes are the marker in file order.
uint32_t ISP_IsScrambledFileMarker(const uint8_t *bytes);
// One word of plain text in the form the writer stores, and back.
uint32_t ISP_ScrambleWord(uint32_t word, uint32_t key);
uint32_t ISP_UnscrambleWord(uint32_t word, uint32_t key);

// Script keys, alike for the writer (Encode) and the reader (Get). A key is never printed.
// The default key: the sum of two words of the key material, one of them prepared at run time,
// so that the program stores the key nowhere whole.
uint32_t ISP_DefaultScriptKey();
// The key of a text: from a fixed start value, for each byte (as a signed 8-bit value) the hash
// becomes (hash + byte) times the key multiplier; the empty text gives the start value.
uint32_t ISP_TextScriptKey(const char *text);

// The scrambled file image of count plain bytes: the marker and the scrambled words, the last
// one completed with zero bytes; 4 + count rounded up to a multiple of 4 bytes. 1 with a new
// buffer that the caller frees; 0 after the report when it cannot be had.
uint32_t ISP_EncodeString(const uint8_t *bytes, uint32_t count, uint8_t **image, uint32_t *imageSize, uint32_t key);
// Writes the scrambled copy of the source file to the target file, both named as the kernel's
// file functions take them. 1 when the target holds it; 0 after the report (the source could not
// be opened or read whole, the target not written), the target then as it was.
uint32_t ISP_EncodeFile(const char *source, const char *target, uint32_t key);
// ISP_EncodeFile on the paths, reporting the names (the names the caller was given, when the
// paths were made from them).
uint32_t ISP_EncodeFileNamed(const char *sourcePath, const char *sourceName, const char *targetPath,
                             const char *targetName, uint32_t key);

// Writes the bytes as the whole new content of the file: into a file of a temporary name beside
// it, which then takes the file's place in one step, so that a failed write never leaves a part
// of the file where the old one was. No report of its own.
enum : uint32_t { ISP_FileWritten = 1, ISP_FileNotOpened = 2, ISP_FileNotWritten = 3 };
uint32_t ISP_WriteFileWhole(const char *path, const void *bytes, uint32_t count);
