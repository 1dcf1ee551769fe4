// The OpenGL state report behind the graphics object's "GlGet": the state table, the enumerant
// names, the report and the name lookup.
#pragma once
#include <cstdint>

// How a state's values are queried and printed.
enum GLSTATE_Type : uint32_t {
  GLSTATE_Boolean = 0,
  GLSTATE_Integer = 1,
  GLSTATE_Double = 2,
  GLSTATE_Enumerant = 3,
  GLSTATE_Pointer = 4,
};

// One state variable: its name (also the text printed), the enumerant passed to the query, its
// type and the number of values the query returns.
struct GLSTATE_Entry {
  const char *name;
  uint32_t enumerant;
  uint32_t type;
  uint32_t count;
};

// One enumerant name and its value.
struct GLSTATE_EnumName {
  const char *name;
  uint32_t value;
};

enum : uint32_t { GLSTATE_StateCount = 236, GLSTATE_EnumCount = 574 };
extern const GLSTATE_Entry GLSTATE_States[GLSTATE_StateCount];
extern const GLSTATE_EnumName GLSTATE_EnumNames[GLSTATE_EnumCount];

// Prints, in table order, every state whose name begins with the prefix (case counts; null or
// "" reports them all), each as "<name>= <values>;\n" with several values between "{ " and " }".
// Needs the OpenGL context current on the calling thread. 1, or 0 when the report stopped at an
// entry of an unknown type or for want of memory.
uint32_t GLSTATE_Report(const char *prefix);
// The same walk over a table of the caller's.
uint32_t GLSTATE_ReportTable(const GLSTATE_Entry *table, uint32_t count, const char *prefix);
// The first enumerant name of the value, or "Unkown" when no name has it.
const char *GLSTATE_GetEnumName(uint32_t value);

// Where the report takes its value buffers from: the kernel allocator unless a test sets its own
// (null goes back to the kernel's). A buffer from it is released with the kernel's MEM_FreeMem.
typedef void *(*GLSTATE_Allocator)(uint32_t size);
void GLSTATE_SetAllocator(GLSTATE_Allocator allocator);
