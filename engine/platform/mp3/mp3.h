// MPEG audio decoding over libmpg123: conversion streams fed with compressed bytes in any pieces that hold the
// decoded PCM until it is taken, a scan that counts a stream's decoded bytes, and the decoder's version.
#pragma once
#include <cstdint>

// The PCM a stream gives: signed 16-bit little-endian samples, the channels interleaved.
struct PLAT_Mp3Format {
  uint32_t Channels;  // 1 or 2
  uint32_t Rate;      // sample frames per second
};

// Result codes: 0 for success, as the conversion manager it stands in for answers.
enum : uint32_t {
  PLAT_Mp3Ok = 0,
  PLAT_Mp3Error = 1,      // no stream, or an argument out of range
  PLAT_Mp3NoMemory = 2,   // the decoder could not get memory
  PLAT_Mp3BadFormat = 3,  // the decoder gives no PCM of that format
  PLAT_Mp3BadData = 4     // the bytes fed hold no MPEG audio where a frame must be
};

struct PLAT_Mp3Stream;

// The decoder library's version: major in bits 31-24, minor in bits 23-16, build in bits 15-0.
uint32_t PLAT_Mp3GetVersion();

// PLAT_Mp3Ok when a stream can give PCM of the format (the channels and rate of its first frame).
uint32_t PLAT_Mp3SuggestFormat(const PLAT_Mp3Format *format);

// Opens a stream whose output is fixed to the format whatever its frames hold (other rates are
// resampled, mono frames doubled), so the format is known before the first frame is decoded.
uint32_t PLAT_Mp3Open(PLAT_Mp3Stream **stream, const PLAT_Mp3Format *format);
// Feeds count compressed bytes and decodes every frame that they complete; the PCM waits in the
// stream. Frames may span the pieces fed. PLAT_Mp3BadData when the decoder lost the stream (no
// frame within its search limit); what it decoded before stays waiting.
uint32_t PLAT_Mp3Convert(PLAT_Mp3Stream *stream, const void *bytes, uint32_t count);
// The PCM bytes waiting in the stream.
uint32_t PLAT_Mp3GetSize(PLAT_Mp3Stream *stream, uint32_t *size);
// Moves up to size waiting PCM bytes, oldest first, to bytes; *moved says how many.
uint32_t PLAT_Mp3Take(PLAT_Mp3Stream *stream, void *bytes, uint32_t size, uint32_t *moved);
// Drops the bytes fed and the PCM waiting: the stream decodes the next bytes fed as the start of
// a stream, with the same output format.
uint32_t PLAT_Mp3Reset(PLAT_Mp3Stream *stream);
uint32_t PLAT_Mp3Close(PLAT_Mp3Stream *stream);

// Reads up to count bytes at the offset of the compressed data into bytes; the number read, 0 at
// the end.
typedef uint32_t (*PLAT_Mp3ReadRoutine)(void *context, uint64_t offset, void *bytes, uint32_t count);
// Walks the frames of length compressed bytes (headers only, nothing decoded) and counts the PCM
// bytes that decoding them from the start gives in the format, the encoder's delay and padding
// taken off as the decoder takes them off.
uint32_t PLAT_Mp3Scan(PLAT_Mp3ReadRoutine read, void *context, uint64_t length, const PLAT_Mp3Format *format,
                      uint64_t *bytes);
