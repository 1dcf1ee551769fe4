// String tree: the kernel's map from text keys to 32-bit values, stored as a character tree
// with one child slot per character class.
#include "kernel/memory/tree/tree.h"
#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include <cstring>

// Hands out the next slot to a character code.
static void MEM_TreeHandOut(MEM_StringTree *tree, uint32_t code) { tree->Map[code] = (uint8_t)tree->SlotCount++; }

static uint32_t MEM_TreeMappingFull() {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "MEM_SetStringTreeNodeMapping", ERR_Error, ERR_Developer,
                        "Mapping table is full.\n");
  return 0;
}

// Gives each character of the chosen classes a slot of its own, counting on from SlotCount.
// Characters outside them stay at slot 0, which they share. Slots must fit the 8-bit map, so 255
// is the highest. Classes handed out before a failure stay mapped.
uint32_t MEM_SetStringTreeNodeMapping(MEM_StringTree *tree, uint32_t classFlags) {
  if (classFlags & MEM_StringTreeAllCharacters) {
    if (!(classFlags & MEM_StringTreeFoldCase)) {
      // The 255 codes need slots 1 to 255, so this works only while no slot has been handed out.
      if (tree->SlotCount != 1) return MEM_TreeMappingFull();
      for (uint32_t code = 1; code <= 255; code++) MEM_TreeHandOut(tree, code);
    } else {
      // This branch hands out 64 + 165 = 229 slots; starting from 26 it ends with SlotCount at
      // 255, within the map's range.
      if (tree->SlotCount > 26) return MEM_TreeMappingFull();
      for (uint32_t code = 1; code <= 64; code++) MEM_TreeHandOut(tree, code);
      for (uint32_t code = 91; code <= 255; code++) MEM_TreeHandOut(tree, code);
      // Upper case shares the slot of lower case. In a new tree code 91 gets slot 65 and 'a' slot
      // 71, so 'A' gets 71 too.
      for (uint32_t code = 'A'; code <= 'Z'; code++) tree->Map[code] = tree->Map[code - 'A' + 'a'];
    }
  }
  struct Range {
    uint32_t Flag, First, Count;
  };
  static const Range ranges[] = {
      {MEM_StringTreeLowerCase, 'a', 26}, {MEM_StringTreeUpperCase, 'A', 26}, {MEM_StringTreeDigits, '0', 10}};
  for (const Range &range : ranges) {
    if (!(classFlags & range.Flag)) continue;
    if (256 - tree->SlotCount < range.Count) return MEM_TreeMappingFull();
    for (uint32_t i = 0; i < range.Count; i++) MEM_TreeHandOut(tree, range.First + i);
  }
  return 1;
}

// The slot array is sized by the map as it is now, and ChildCount keeps that size because the map
// may grow later. The link is written only on success.
uint32_t MEM_CreateStringTreeEntry(MEM_StringTree *tree, MEM_StringTreeEntry **link) {
  MEM_StringTreeEntry *entry = (MEM_StringTreeEntry *)MEM_GetMem((uint32_t)sizeof(MEM_StringTreeEntry));
  if (!entry) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Insufficient memory for string tree entry.\n");
    return 0;
  }
  uint32_t bytes = tree->SlotCount * (uint32_t)sizeof(MEM_StringTreeEntry *);
  entry->Children = (MEM_StringTreeEntry **)MEM_GetMem(bytes);
  if (!entry->Children) {
    MEM_FreeMem(&entry);
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Insufficient memory for string tree node list.\n");
    return 0;
  }
  std::memset(entry->Children, 0, bytes);
  entry->Value = 0;
  entry->ChildCount = tree->SlotCount;
  entry->Character = 0;
  entry->Sibling = nullptr;
  *link = entry;
  return 1;
}

// The mapping must come before the root, whose slot array is sized from SlotCount. Counting starts
// at 1 because slot 0 is kept for characters without a class.
uint32_t MEM_StartupStringTree(MEM_StringTree *tree, uint32_t classFlags) {
  std::memset(tree->Map, 0, sizeof(tree->Map));
  tree->SlotCount = 1;
  tree->Root = nullptr;
  if (!MEM_SetStringTreeNodeMapping(tree, classFlags)) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Failed to set node mapping for tree.\n");
    return 0;
  }
  if (!MEM_CreateStringTreeEntry(tree, &tree->Root)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to create tree root entry.\n");
    return 0;
  }
  return 1;
}

uint32_t MEM_RemoveStringTreeEntry(MEM_StringTree *tree, MEM_StringTreeEntry **link) {
  MEM_StringTreeEntry *entry = *link;
  if (!entry) return 1;
  // Each call moves the slot's link on to the next sibling, so the loop ends when the slot is
  // empty. The recursion goes as deep as the longest key below the entry.
  for (uint32_t slot = 0; slot < entry->ChildCount; slot++)
    while (entry->Children[slot]) MEM_RemoveStringTreeEntry(tree, &entry->Children[slot]);
  // In a slot-0 chain the link passes on to the next entry of the chain.
  *link = entry->Sibling;
  MEM_FreeMem(&entry->Children);
  MEM_FreeMem(&entry);
  return 1;
}

uint32_t MEM_CleanupStringTree(MEM_StringTree *tree) {
  MEM_RemoveStringTreeEntry(tree, &tree->Root);
  tree->Root = nullptr;
  return 1;
}

// The link where the child of a character is or would go; null when the entry's slot array
// does not reach the character's slot (an entry made before the map grew).
static MEM_StringTreeEntry **MEM_TreeChildLink(const MEM_StringTree *tree, MEM_StringTreeEntry *entry,
                                               uint8_t character) {
  uint32_t slot = tree->Map[character];
  if (slot >= entry->ChildCount) return nullptr;
  MEM_StringTreeEntry **link = &entry->Children[slot];
  // Slot 0 holds a chain in ascending character order. The walk stops at the first character that
  // is not smaller, which may be a different one, so MEM_TreeChild compares it again.
  if (slot == 0)
    while (*link && (*link)->Character < character) link = &(*link)->Sibling;
  return link;
}

// The child of a character, or null.
static MEM_StringTreeEntry *MEM_TreeChild(const MEM_StringTree *tree, MEM_StringTreeEntry *entry, uint8_t character) {
  MEM_StringTreeEntry **link = MEM_TreeChildLink(tree, entry, character);
  if (!link || !*link) return nullptr;
  // Other slots hold a single child and skip the comparison, which is what lets 'A' find an entry
  // stored as 'a' when case is folded.
  if (tree->Map[character] == 0 && (*link)->Character != character) return nullptr;
  return *link;
}

// Walks the key from the start entry and creates what is missing with value 0, which
// MEM_SearchString and the walk treat as no key. An empty key sets the start entry's own value.
// Entries created before a failure stay in the tree.
uint32_t MEM_AddStringEntry(MEM_StringTree *tree, MEM_StringTreeEntry *start, const char *key, uint32_t value) {
  if (!start) return 0;
  MEM_StringTreeEntry *entry = start;
  for (const uint8_t *c = (const uint8_t *)key; *c; c++) {
    MEM_StringTreeEntry *child = MEM_TreeChild(tree, entry, *c);
    if (!child) {
      // The entry is older than the last mapping change. With lower case alone it has 27 slots;
      // once digits are added it grows to 37, and slots 27 to 36 are cleared.
      if (tree->Map[*c] >= entry->ChildCount) {
        uint32_t bytes = tree->SlotCount * (uint32_t)sizeof(MEM_StringTreeEntry *);
        MEM_StringTreeEntry **grown = (MEM_StringTreeEntry **)MEM_ReGetMem(&entry->Children, bytes);
        if (!grown) return 0;
        std::memset(grown + entry->ChildCount, 0, (tree->SlotCount - entry->ChildCount) * sizeof(*grown));
        entry->Children = grown;
        entry->ChildCount = tree->SlotCount;
      }
      // Taken only after the growth above, which may have moved the array the link points into.
      MEM_StringTreeEntry **link = MEM_TreeChildLink(tree, entry, *c);
      if (!MEM_CreateStringTreeEntry(tree, &child)) return 0;
      child->Character = *c;
      // Inserting in front of the first greater character keeps the slot-0 chain sorted.
      child->Sibling = tree->Map[*c] == 0 ? *link : nullptr;
      *link = child;
    }
    entry = child;
  }
  entry->Value = value;
  return 1;
}

uint32_t MEM_AddString(MEM_StringTree *tree, const char *key, uint32_t value) {
  return MEM_AddStringEntry(tree, tree->Root, key, value);
}

// Succeeds for any path that exists, even a mere prefix of stored keys; MEM_SearchString also
// demands a nonzero value.
uint32_t MEM_SearchStringEntry(MEM_StringTree *tree, MEM_StringTreeEntry *start, const char *key,
                               MEM_StringTreeEntry **entry) {
  MEM_StringTreeEntry *reached = start;
  for (const uint8_t *c = (const uint8_t *)key; reached && *c; c++) reached = MEM_TreeChild(tree, reached, *c);
  if (!reached) return 0;
  if (entry) *entry = reached;
  return 1;
}

uint32_t MEM_SearchString(MEM_StringTree *tree, const char *key, MEM_StringTreeEntry **entry) {
  MEM_StringTreeEntry *reached = nullptr;
  if (!MEM_SearchStringEntry(tree, tree->Root, key, &reached) || reached->Value == 0) return 0;
  if (entry) *entry = reached;
  return 1;
}

// Whether the entry has a child other than the given one.
static bool MEM_TreeHasOtherChild(const MEM_StringTreeEntry *entry, const MEM_StringTreeEntry *except) {
  for (uint32_t slot = 0; slot < entry->ChildCount; slot++)
    for (const MEM_StringTreeEntry *child = entry->Children[slot]; child; child = child->Sibling)
      if (child != except) return true;
  return false;
}

// Removes the key together with the entries that serve only it. The cut moves down whenever an
// entry on the way has a value or another child. With "ca" and "cart" stored, deleting "cart" cuts
// at 'r', so 'r' and 't' go and "ca" stays. The start entry itself is never removed.
uint32_t MEM_DelStringEntry(MEM_StringTree *tree, MEM_StringTreeEntry **startLink, const char *key) {
  MEM_StringTreeEntry *entry = startLink ? *startLink : nullptr;
  if (!entry) return 0;
  const uint8_t *c = (const uint8_t *)key;
  if (!*c) {
    entry->Value = 0;
    return 1;
  }
  // The cut link: below it lie the entries that serve this key alone.
  MEM_StringTreeEntry **link = MEM_TreeChildLink(tree, entry, *c);
  // This check must precede any use of the link, which is null when the slot lies beyond the
  // entry's array.
  if (!MEM_TreeChild(tree, entry, *c)) return 0;
  MEM_StringTreeEntry **cut = link;
  entry = *link;
  for (c++; *c; c++) {
    MEM_StringTreeEntry *child = MEM_TreeChild(tree, entry, *c);
    if (!child) return 0;
    link = MEM_TreeChildLink(tree, entry, *c);
    if (entry->Value || MEM_TreeHasOtherChild(entry, child)) cut = link;
    entry = child;
  }
  // Longer keys continue below this entry, so only its value is cleared.
  if (MEM_TreeHasOtherChild(entry, nullptr)) {
    entry->Value = 0;
    return 1;
  }
  return MEM_RemoveStringTreeEntry(tree, cut);
}

uint32_t MEM_DelString(MEM_StringTree *tree, const char *key) { return MEM_DelStringEntry(tree, &tree->Root, key); }

// The subtree is a view: it copies the map but shares the entries, which still hang in the
// original tree. Cleaning up either one frees entries the other still reaches.
uint32_t MEM_GetSubStringTree(MEM_StringTree *tree, const char *key, MEM_StringTree *subTree) {
  MEM_StringTreeEntry *entry = nullptr;
  if (!MEM_SearchStringEntry(tree, tree->Root, key, &entry)) return 0;
  std::memcpy(subTree->Map, tree->Map, sizeof(tree->Map));
  subTree->SlotCount = tree->SlotCount;
  subTree->Root = entry;
  return 1;
}

// The character an entry is spelled with: the one it was stored with, or for an entry made
// from outside without one, the smallest code of its slot.
static uint8_t MEM_TreeSpelling(const MEM_StringTree *tree, const MEM_StringTreeEntry *entry, uint32_t slot) {
  if (entry->Character) return entry->Character;
  for (uint32_t code = 1; code <= 255; code++)
    if (tree->Map[code] == slot) return (uint8_t)code;
  return 0;
}

// The buffer holds the text of the start entry on entry, and each child's character is added
// behind it. Keys come in slot order, a shorter key before those that extend it. The callback's
// text lasts only for the call, and it must not free the entry, whose children and sibling are
// read afterwards.
uint32_t MEM_WalkStringTreeEntry(MEM_StringTree *tree, MEM_StringTreeEntry *start, MEM_StringTreeWalker callback,
                                 void *context, char **keyBuffer) {
  if (!start) return 1;
  uint32_t length = (uint32_t)std::strlen(*keyBuffer);
  for (uint32_t slot = 0; slot < start->ChildCount; slot++) {
    for (MEM_StringTreeEntry *child = start->Children[slot]; child; child = child->Sibling) {
      uint8_t character = MEM_TreeSpelling(tree, child, slot);
      if (!character) continue;
      // Room for the new character and the terminating zero. The buffer may move, so every level
      // reaches it through keyBuffer.
      char *grown = (char *)MEM_ReGetMem(keyBuffer, length + 2);
      if (!grown) return 0;
      *keyBuffer = grown;
      grown[length] = (char)character;
      grown[length + 1] = 0;
      if (child->Value) callback(*keyBuffer, child, context);
      if (!MEM_WalkStringTreeEntry(tree, child, callback, context, keyBuffer)) return 0;
      (*keyBuffer)[length] = 0;
    }
  }
  return 1;
}

uint32_t MEM_WalkStringTree(MEM_StringTree *tree, MEM_StringTreeWalker callback, void *context) {
  char *keyBuffer = (char *)MEM_GetMem(1);
  if (!keyBuffer) return 0;
  // The walk measures the prefix with strlen, so the buffer must start as an empty text.
  keyBuffer[0] = 0;
  uint32_t result = MEM_WalkStringTreeEntry(tree, tree->Root, callback, context, &keyBuffer);
  MEM_FreeMem(&keyBuffer);
  return result ? 1 : 0;
}
