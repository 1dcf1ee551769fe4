// String tree: the kernel's map from text keys to 32-bit values, stored as a character tree
// with one child slot per character class.
#pragma once
#include <cstdint>

// An entry; its first field is the value (0 when no key ends here). Characters of no chosen
// class share slot 0, where the entries hang in a chain ordered by their character, so that
// keys differing in such characters stay apart.
struct MEM_StringTreeEntry {
  uint32_t Value;
  MEM_StringTreeEntry **Children;  // ChildCount slots, null for an empty slot
  uint32_t ChildCount;
  uint8_t Character;             // the character that leads here, as first stored
  MEM_StringTreeEntry *Sibling;  // next entry of the same slot-0 chain
};

struct MEM_StringTree {
  uint8_t Map[256];  // slot number of each character code; 0 for no chosen class
  uint32_t SlotCount;
  MEM_StringTreeEntry *Root;
};

// Class flags of MEM_StartupStringTree and MEM_SetStringTreeNodeMapping.
enum : uint32_t {
  MEM_StringTreeAllCharacters = 2,
  MEM_StringTreeLowerCase = 4,
  MEM_StringTreeUpperCase = 8,
  MEM_StringTreeDigits = 16,
  MEM_StringTreeFoldCase = 32
};

typedef uint32_t (*MEM_StringTreeWalker)(const char *key, MEM_StringTreeEntry *entry, void *context);

uint32_t MEM_StartupStringTree(MEM_StringTree *tree, uint32_t classFlags);
uint32_t MEM_SetStringTreeNodeMapping(MEM_StringTree *tree, uint32_t classFlags);
uint32_t MEM_CleanupStringTree(MEM_StringTree *tree);
uint32_t MEM_CreateStringTreeEntry(MEM_StringTree *tree, MEM_StringTreeEntry **link);
uint32_t MEM_RemoveStringTreeEntry(MEM_StringTree *tree, MEM_StringTreeEntry **link);
uint32_t MEM_AddString(MEM_StringTree *tree, const char *key, uint32_t value);
uint32_t MEM_AddStringEntry(MEM_StringTree *tree, MEM_StringTreeEntry *start, const char *key, uint32_t value);
uint32_t MEM_DelString(MEM_StringTree *tree, const char *key);
uint32_t MEM_DelStringEntry(MEM_StringTree *tree, MEM_StringTreeEntry **startLink, const char *key);
uint32_t MEM_SearchString(MEM_StringTree *tree, const char *key, MEM_StringTreeEntry **entry);
uint32_t MEM_SearchStringEntry(MEM_StringTree *tree, MEM_StringTreeEntry *start, const char *key,
                               MEM_StringTreeEntry **entry);
uint32_t MEM_GetSubStringTree(MEM_StringTree *tree, const char *key, MEM_StringTree *subTree);
uint32_t MEM_WalkStringTree(MEM_StringTree *tree, MEM_StringTreeWalker callback, void *context);
uint32_t MEM_WalkStringTreeEntry(MEM_StringTree *tree, MEM_StringTreeEntry *start, MEM_StringTreeWalker callback,
                                 void *context, char **keyBuffer);
