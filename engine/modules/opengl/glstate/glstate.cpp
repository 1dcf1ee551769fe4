// The OpenGL state report: the two constant tables and the walk that queries and prints states.
#include "modules/opengl/glstate/glstate.h"

#include <GL/gl.h>

#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/opengl/glstate/enumlist.h"
#include "modules/opengl/glstate/statelist.h"

namespace {
// Prints OpenGL state variables by walking a table of names, query enumerants, value types and
// counts. For each entry whose name fits the prefix, the walk sizes and zeroes a buffer, has the
// query fill it, prints the values one by one and frees it. The entry's type steers the sizing,
// the query and the printing alike, so a new type needs a case in all three. Enumerant values are
// turned into names through the second table.
constexpr uint32_t B = GLSTATE_Boolean, I = GLSTATE_Integer, D = GLSTATE_Double, E = GLSTATE_Enumerant,
                   P = GLSTATE_Pointer;
}  // namespace

const GLSTATE_Entry GLSTATE_States[GLSTATE_StateCount] = {
#define GLSTATE_STATE_ROW(name, enumerant, type, count) {#name, enumerant, type, count},
    GLSTATE_STATE_LIST(GLSTATE_STATE_ROW)
#undef GLSTATE_STATE_ROW
};

const GLSTATE_EnumName GLSTATE_EnumNames[GLSTATE_EnumCount] = {
#define GLSTATE_ENUM_ROW(name, value) {#name, value},
    GLSTATE_ENUM_LIST(GLSTATE_ENUM_ROW)
#undef GLSTATE_ENUM_ROW
};

namespace {
#define GLSTATE_COUNT_ROW(...) +1
// Each row expands to +1, so the sum is the row count. A list that is too short would otherwise
// compile and leave entries with null names at the table's end.
static_assert(0 GLSTATE_STATE_LIST(GLSTATE_COUNT_ROW) == GLSTATE_StateCount, "every state has its row");
static_assert(0 GLSTATE_ENUM_LIST(GLSTATE_COUNT_ROW) == GLSTATE_EnumCount, "every enumerant has its row");
#undef GLSTATE_COUNT_ROW

GLSTATE_Allocator Allocator = nullptr;

void *KernelAllocate(uint32_t size) { return MEM_GetMem(size); }

// Bytes of one value of the type, 0 for a type the report does not know.
uint32_t ValueSize(uint32_t type) {
  // The sizes must match what Query writes: enumerants are fetched with glGetIntegerv and so take
  // a GLint each.
  switch (type) {
    case GLSTATE_Boolean: return sizeof(GLboolean);
    case GLSTATE_Integer:
    case GLSTATE_Enumerant: return sizeof(GLint);
    case GLSTATE_Double: return sizeof(GLdouble);
    case GLSTATE_Pointer: return sizeof(GLvoid *);
    default: return 0;
  }
}

void Print(const char *text) { GUI_PrintColorDefine(0, text); }

// Prints value number index of the buffer as its type gives.
void PrintValue(const GLSTATE_Entry &entry, const void *buffer, uint32_t index) {
  GUI_StringClass text;
  switch (entry.type) {
    case GLSTATE_Boolean: text.AddString(static_cast<const GLboolean *>(buffer)[index] ? "True" : "False"); break;
    case GLSTATE_Integer: text.AddInt(static_cast<const GLint *>(buffer)[index]); break;
    case GLSTATE_Double: text.AddDouble(static_cast<const GLdouble *>(buffer)[index]); break;
    case GLSTATE_Enumerant:
      text.AddString(GLSTATE_GetEnumName(static_cast<uint32_t>(static_cast<const GLint *>(buffer)[index])));
      break;
    case GLSTATE_Pointer: {
      // The address is printed as two 32-bit halves, high one first: 0x7F0012345678 splits into
      // 0x7F00 and 0x12345678.
      const uint64_t address = reinterpret_cast<uintptr_t>(static_cast<GLvoid *const *>(buffer)[index]);
      text.AddString("0x").SetRadix(16).SetFill(1).SetWidth(8);
      text.AddUnsigned(static_cast<uint32_t>(address >> 32)).AddUnsigned(static_cast<uint32_t>(address));
      break;
    }
  }
  Print(text.GetData());
}

// Queries the entry's values into the buffer, which holds count values of its type.
void Query(const GLSTATE_Entry &entry, void *buffer) {
  // The glGet calls take no buffer size, so an entry's count must not be less than the number of
  // values OpenGL writes for it.
  switch (entry.type) {
    case GLSTATE_Boolean: glGetBooleanv(entry.enumerant, static_cast<GLboolean *>(buffer)); break;
    case GLSTATE_Integer:
    case GLSTATE_Enumerant: glGetIntegerv(entry.enumerant, static_cast<GLint *>(buffer)); break;
    case GLSTATE_Double: glGetDoublev(entry.enumerant, static_cast<GLdouble *>(buffer)); break;
    case GLSTATE_Pointer: glGetPointerv(entry.enumerant, static_cast<GLvoid **>(buffer)); break;
  }
}
}  // namespace

void GLSTATE_SetAllocator(GLSTATE_Allocator allocator) { Allocator = allocator; }

const char *GLSTATE_GetEnumName(uint32_t value) {
  // OpenGL enumerants can share a value, as GL_ZERO and GL_NONE do, so the order of the rows
  // decides which name is printed.
  for (const GLSTATE_EnumName &pair : GLSTATE_EnumNames)
    if (pair.value == value) return pair.name;
  return "Unkown";
}

uint32_t GLSTATE_ReportTable(const GLSTATE_Entry *table, uint32_t count, const char *prefix) {
  if (!prefix) prefix = "";
  const uint32_t prefixLength = STR_StringLen(prefix);
  for (uint32_t i = 0; i < count; i++) {
    const GLSTATE_Entry &entry = table[i];
    // A nonzero result means the names agree, unlike strncmp. Entries passed over here never reach
    // the type check, so an unknown type stops the report only when its name fits the prefix.
    if (!STR_StringCompareLen(entry.name, prefix, prefixLength)) continue;
    const uint32_t size = ValueSize(entry.type);
    if (!size) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "GLSTATE_Report, Invalid state type.\n");
      return 0;
    }
    // A state the driver does not know leaves the buffer as it was, so it starts as zeros.
    const uint32_t bytes = size * entry.count;
    // The choice is made anew for each entry; 16 doubles, for instance, ask for 8 * 16 = 128
    // bytes.
    void *buffer = (Allocator ? Allocator : KernelAllocate)(bytes);
    if (!buffer) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "GLSTATE_Report, Insufficient memory for state values.\n");
      return 0;
    }
    MEM_MemSet(buffer, 0, bytes);
    Query(entry, buffer);
    Print(entry.name);
    Print("= ");
    // Braces depend on the count alone: one value prints as "5", three as "{ 5, 6, 7 }".
    if (entry.count > 1) Print("{ ");
    for (uint32_t value = 0; value < entry.count; value++) {
      if (value) Print(", ");
      PrintValue(entry, buffer, value);
    }
    if (entry.count > 1) Print(" }");
    Print(";\n");
    // Both early returns come before an entry holds a buffer, so this one release is enough.
    MEM_FreeMem(&buffer);
  }
  return 1;
}

uint32_t GLSTATE_Report(const char *prefix) { return GLSTATE_ReportTable(GLSTATE_States, GLSTATE_StateCount, prefix); }
