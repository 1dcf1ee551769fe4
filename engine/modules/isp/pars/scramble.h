// The script scrambler's fixed material: the scrambled-file marker, the two multipliers and the word transforms of writer and reader.
#pragma once
#include <cstdint>

// Scrambling keeps a script from being read as plain text; it is obfuscation, not encryption:
// anyone with the program can undo it. A scrambled file is the marker (4 bytes, most
// significant first) followed by the text as 32-bit little-endian words, each transformed on
// its own with the key:
//   writer  w -> w * C * C + C * k
//   reader  v -> v * D * D - D * k      (D * C = 1 modulo 2^32)
// All arithmetic is modulo 2^32. The multipliers are kept as stored words and factors and
// prepared once per process, on first use; a restart of the language module never prepares
// them again, so a file scrambled by any run reads in every later one.

// Prepares the multipliers unless they are prepared already; the language module's start-up
// calls it, and the transforms below make sure of it themselves. 1.
uint32_t ISP_PrepareScrambler();
// The marker that opens every scrambled script file.
uint32_t ISP_ScrambledFileMarker();
// 1 when the four bytes are the marker in file order.
uint32_t ISP_IsScrambledFileMarker(const uint8_t *bytes);
// One word of plain text in the form the writer stores, and back.
uint32_t ISP_ScrambleWord(uint32_t word, uint32_t key);
uint32_t ISP_UnscrambleWord(uint32_t word, uint32_t key);
