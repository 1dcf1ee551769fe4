// The object lists of the client classes and the static-data list that the start-up initialises and the clean-up releases.
#include <new>

#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/glclient/glclient.h"

namespace {

// The lists live from before main to the end of the process, but nothing of them runs at process
// exit: the clean-up released their storage, and the allocator may be gone by then.
union GLCLN_ListStore {
  GLCLN_ObjectList Lists[GLCLN_ObjectListCount];
  GLCLN_ListStore() : Lists() {}
  ~GLCLN_ListStore() {}
} GLCLN_Lists;

enum : uint32_t {
#define GLCLN_LIST_INDEX(name) name##_Index,
  GLCLN_OBJECT_LISTS(GLCLN_LIST_INDEX)
#undef GLCLN_LIST_INDEX
};

}  // namespace

#define GLCLN_DEFINE_LIST(name) GLCLN_ObjectList &name = GLCLN_Lists.Lists[name##_Index];
GLCLN_OBJECT_LISTS(GLCLN_DEFINE_LIST)
#undef GLCLN_DEFINE_LIST

char *BITMAP_TexturePath = nullptr;

GLCLN_ObjectList *GLCLN_GetObjectList(uint32_t index) {
  return index < GLCLN_ObjectListCount ? &GLCLN_Lists.Lists[index] : nullptr;
}

uint32_t GLCLN_PlaceByFlag(uint32_t handle, uint32_t flag, uint32_t state, GLCLN_ObjectList &set,
                           GLCLN_ObjectList &clear) {
  GLCLN_ObjectList &to = flag ? set : clear, &from = flag ? clear : set;
  const uint32_t target = flag ? 1 : 0;
  if (state == 1 - target) from.DeleteElement(handle);
  if (state != target) to.Append(handle);
  return target;
}

uint32_t GLCLN_ResetStaticList(void *data) {
  GLCLN_ObjectList *list = (GLCLN_ObjectList *)data;
  list->Data = nullptr;
  list->Count = 0;
  list->Keep = 0;
  list->Capacity = 0;
  return 1;
}

uint32_t GLCLN_ReleaseStaticList(void *data) {
  GLCLN_ObjectList *list = (GLCLN_ObjectList *)data;
  if (list->Data) list->Release();
  list->Data = nullptr;
  list->Count = 0;
  list->Capacity = 0;
  return 1;
}

uint32_t BITMAP_InitTexturePath(void *data) {
  char **path = (char **)data;
  if (*path) MEM_FreeMem(path);
  *path = STR_StringDup("");
  return *path ? 1 : 0;
}

uint32_t BITMAP_ReleaseTexturePath(void *data) {
  char **path = (char **)data;
  if (*path) MEM_FreeMem(path);
  *path = nullptr;
  return 1;
}

namespace {

// The 23 lists with records, then the texture path, linked in this order.
GLCLN_StaticDataRecord GLCLN_StaticData[GLCLN_ObjectListCount] = {};

struct GLCLN_StaticDataLinker {
  GLCLN_StaticDataLinker() {
    for (uint32_t i = 0; i + 1 < GLCLN_ObjectListCount; i++)
      GLCLN_StaticData[i] = {nullptr, GLCLN_ResetStaticList, GLCLN_ReleaseStaticList, &GLCLN_Lists.Lists[i]};
    GLCLN_StaticData[GLCLN_ObjectListCount - 1] = {nullptr, BITMAP_InitTexturePath, BITMAP_ReleaseTexturePath,
                                                   &BITMAP_TexturePath};
    for (uint32_t i = 0; i + 1 < GLCLN_ObjectListCount; i++) GLCLN_StaticData[i].Next = &GLCLN_StaticData[i + 1];
  }
} GLCLN_LinkStaticData;

}  // namespace

GLCLN_StaticDataRecord *GLCLN_GetStaticDataList() { return &GLCLN_StaticData[0]; }

uint32_t GLCLN_InitialiseStaticData() {
  for (GLCLN_StaticDataRecord *record = GLCLN_GetStaticDataList(); record; record = record->Next)
    if (!record->Initialise(record->Data)) return 0;
  return 1;
}

uint32_t GLCLN_ReleaseStaticData() {
  for (GLCLN_StaticDataRecord *record = GLCLN_GetStaticDataList(); record; record = record->Next)
    record->Release(record->Data);
  return 1;
}
