// The script scrambler's fixed material: marker, multipliers prepared once, and the word transforms.
#include "modules/isp/pars/scramble.h"

#include <mutex>

namespace {

const uint32_t ISP_Marker = 0xC3EF9B81u;

// The multipliers as stored; each is multiplied by its factor once before its first use, so the
// program holds neither multiplier whole until it runs.
uint32_t ISP_WriterMultiplier = 0xD381B233u;
uint32_t ISP_ReaderMultiplier = 0xFA453837u;
const uint32_t ISP_WriterFactor = 0xE5BBE335u;
const uint32_t ISP_ReaderFactor = 0xCD251489u;

std::once_flag ISP_Prepared;

}  // namespace

uint32_t ISP_PrepareScrambler() {
  std::call_once(ISP_Prepared, [] {
    ISP_WriterMultiplier *= ISP_WriterFactor;
    ISP_ReaderMultiplier *= ISP_ReaderFactor;
  });
  return 1;
}

uint32_t ISP_ScrambledFileMarker() { return ISP_Marker; }

uint32_t ISP_IsScrambledFileMarker(const uint8_t *bytes) {
  return bytes[0] == (uint8_t)(ISP_Marker >> 24) && bytes[1] == (uint8_t)(ISP_Marker >> 16) &&
         bytes[2] == (uint8_t)(ISP_Marker >> 8) && bytes[3] == (uint8_t)ISP_Marker;
}

uint32_t ISP_ScrambleWord(uint32_t word, uint32_t key) {
  ISP_PrepareScrambler();
  const uint32_t c = ISP_WriterMultiplier;
  return word * c * c + c * key;
}

uint32_t ISP_UnscrambleWord(uint32_t word, uint32_t key) {
  ISP_PrepareScrambler();
  const uint32_t d = ISP_ReaderMultiplier;
  return word * d * d - d * key;
}
