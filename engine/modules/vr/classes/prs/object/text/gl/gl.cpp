// The GL client of a text: Startup and Cleanup with the text list and its "Content", the resolution of its "Font", and the font it is drawn with.
#include "modules/vr/classes/prs/object/text/gl/gl.h"

#include <cstring>

#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/objsys/path/path.h"
#include "modules/opengl/text/text.h"
#include "modules/vr/classes/prs/object/text/font/gl/gl.h"

namespace {

TextGlClientClass_Record *TEXT_Record(OBJSYS_ObjectRecord *text) { return (TextGlClientClass_Record *)text; }

void TEXT_FreeContent(OBJSYS_ObjectRecord *text) {
  TextGlClientClass_Record *record = TEXT_Record(text);
  if (record->Content) MEM_FreeMem(&record->Content);
  record->Content = nullptr;
}

// What the parent levels may read already: no font object, an empty content.
void TEXT_Prepare(OBJSYS_ObjectRecord *text) {
  TextGlClientClass_Record *record = TEXT_Record(text);
  record->FontObject = OBJSYS_ClearObjectId();
  record->Content = STR_StringDup("");
}

// A text without a block to read (its private copy could not be had) is never drawn: it stays
// out of the list. A list that cannot grow leaves it out too.
void TEXT_Started(OBJSYS_ObjectRecord *text) {
  if (GLCLN_Block<TextInterfaceData>(text, TextGlLevel)) TEXT_List.Append(text->handle);
}

void TEXT_Release(OBJSYS_ObjectRecord *text) {
  TEXT_List.DeleteElement(text->handle);
  TEXT_FreeContent(text);
  TEXT_Record(text)->FontObject = OBJSYS_ClearObjectId();
}

}  // namespace

CLN_LEVEL_HANDLER(TextGlClientClass_Startup) {
  const uint32_t started =
      GLCLN_StartupChain(&TextGlLevel, TEXT_Prepare, TEXT_Started, object, source, classRecord, block);
  if (!started) TEXT_FreeContent(object);
  return started;
}

// The private copy of the block goes with ClientClass's Cleanup, at the end of the chain.
CLN_LEVEL_HANDLER(TextGlClientClass_Cleanup) {
  return GLCLN_CleanupChain(TEXT_Release, false, object, source, classRecord, block);
}

uint32_t TEXT_FontChanged(uint32_t handle) {
  OBJSYS_ObjectRecord *text = GLCLN_ObjectOfClass(handle, "TextGlClientClass");
  const TextInterfaceData *data = text ? GLCLN_Block<TextInterfaceData>(text, TextGlLevel) : nullptr;
  if (!data) return 1;
  TextGlClientClass_Record *record = TEXT_Record(text);
  record->FontObject = OBJSYS_ClearObjectId();
  // The field holds at most 255 characters; a copy of another machine's may lack its zero.
  char path[VR_StringSize];
  std::memcpy(path, data->Font, sizeof(path));
  path[sizeof(path) - 1] = '\0';
  if (!path[0]) return 1;
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(text->handle), found = OBJSYS_ClearObjectId();
  if (OBJSYS_GetObjectByPath(&self, path, &found)) record->FontObject = found;
  return 1;
}

// The object is looked up by its handle at every use, so that a font removed since, an object of
// another class or one of another machine never has its fields read as a font.
const GLTXT_Font *TEXT_GetFont(OBJSYS_ObjectRecord *text) {
  const OBJSYS_ObjectIdClass &id = TEXT_Record(text)->FontObject;
  OBJSYS_ObjectRecord *font = OBJSYS_IsObjectIdValid(id) && OBJSYS_IsObjectIdLocal(id)
                                  ? GLCLN_ObjectOfClass(id.handle, "FontGlClientClass")
                                  : nullptr;
  const GLTXT_Font *built = FONT_GetBuiltFont(font);
  return built ? built : GLTXT_GetFont();
}
