// The built-in symbols: their records, the built-in and symbol-id tables, evaluator binding, the name tree, attributes and the string hash.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

// The shape of every built-in evaluator: the call node to evaluate and overwrite with its result,
// the context's object id and the nesting depth. 1 on success; 0 after its own report.
typedef uint32_t (*ISP_EvaluatorFunction)(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, uint32_t depth);

// How the evaluator of a built-in is reached: -1 never; 0 for the bare symbol x; 1 for x[args];
// 2 for x[..][args].
enum : int32_t { ISP_KindNone = -1, ISP_KindSymbol = 0, ISP_KindCall = 1, ISP_KindCallOfCall = 2 };

// A row of the built-in table and of the symbol-id table.
struct ISP_BuiltinEntry {
  ISP_Expression *Record;
  ISP_EvaluatorFunction Evaluator;
  int32_t Kind;
};

enum : uint32_t { ISP_BuiltinCount = 203, ISP_SymbolIdCount = 256, ISP_AttributeCount = 10 };

// The built-in table in its designed order; Kind is the designed kind of each built-in and
// Evaluator the one bound to it (null while none is). Filled by ISP_SymbolIdStartup.
extern ISP_BuiltinEntry ISP_BuiltinTable[ISP_BuiltinCount];
// Indexed by symbol id. A row holds the built-in's record and evaluator; its Kind is the designed
// kind while an evaluator is bound and ISP_KindNone otherwise, so that a built-in without an
// evaluator stays unevaluated. Rows of ids that no built-in has stay {null, null, 0}.
extern ISP_BuiltinEntry ISP_SymbolIdTable[ISP_SymbolIdCount];

// An attribute symbol and its flag bit, in the order the attribute built-ins list them.
struct ISP_AttributeEntry {
  ISP_Expression *Record;
  uint16_t Flag;
};
extern ISP_AttributeEntry ISP_AttributeTable[ISP_AttributeCount];

// Builds the records, both tables and the name tree; 0 after a report when the name tree cannot
// be made (the symbol-id table is complete by then).
uint32_t ISP_SymbolIdStartup();
// Removes the name tree and empties the symbol-id rows of the built-ins. 1.
uint32_t ISP_SymbolIdCleanup();
// Copies a built-in table row into the symbol-id table at its record's id. 1.
uint32_t ISP_SetSymbolIdEntry(const ISP_BuiltinEntry *row);
// Clears the record and evaluator of the row's symbol-id table row. 1.
uint32_t ISP_ClearSymbolIdEntry(const ISP_BuiltinEntry *row);

// The built-in table row of the name (case-sensitive), or null for a name that is no built-in.
const ISP_BuiltinEntry *ISP_FindBuiltin(const char *name);
// 1 when the node is one of the built-in records themselves (not a copy of one).
uint32_t ISP_IsBuiltInRecord(const ISP_Expression *node);

// The module's hash of a text key: h = 1; per byte (as a signed 8-bit value) h = (h + c) × 0xEA8965F5
// modulo 2^32. Callers pass the text length + 1, so the terminating zero is hashed too.
uint32_t ISP_StringHash(const char *key, uint32_t length);

// Evaluator binding. A unit of the module binds its evaluators to their built-ins from its own
// source file with a static registrar:
//   static const ISP_EvaluatorBinding ISP_MathEvaluators[] = {{ISP_IdPlus, Plus}, {ISP_IdMinus, ISP_EvaluateMinus}};
//   ISP_BIND_EVALUATORS(ISP_MathEvaluators);
// The kind comes from the built-in table. Bindings registered before the symbol table starts take
// effect at its start-up; later ones at once. A binding to an id without a built-in, to a
// built-in that takes no evaluator, or to a built-in that has one already is reported and ignored.
struct ISP_EvaluatorBinding {
  uint8_t SymbolId;
  ISP_EvaluatorFunction Evaluator;
};
struct ISP_EvaluatorUnit {
  const char *Name;  // names the unit in reports
  const ISP_EvaluatorBinding *Bindings;
  uint32_t Count;
  ISP_EvaluatorUnit *Next;  // list link, set by ISP_RegisterEvaluators
};
uint32_t ISP_RegisterEvaluators(ISP_EvaluatorUnit *unit);
// Takes the unit's bindings back; its built-ins stay unevaluated until bound again.
uint32_t ISP_UnregisterEvaluators(ISP_EvaluatorUnit *unit);

class ISP_EvaluatorRegistrar {
 public:
  explicit ISP_EvaluatorRegistrar(ISP_EvaluatorUnit *unit) : Unit(unit) { ISP_RegisterEvaluators(unit); }
  ~ISP_EvaluatorRegistrar() { ISP_UnregisterEvaluators(Unit); }
  ISP_EvaluatorRegistrar(const ISP_EvaluatorRegistrar &) = delete;
  ISP_EvaluatorRegistrar &operator=(const ISP_EvaluatorRegistrar &) = delete;

 private:
  ISP_EvaluatorUnit *Unit;
};

#define ISP_BIND_EVALUATORS(rows)                                                                           \
  static ISP_EvaluatorUnit rows##Unit = {#rows, rows, (uint32_t)(sizeof(rows) / sizeof(rows[0])), nullptr}; \
  static ISP_EvaluatorRegistrar rows##Registrar(&rows##Unit)
