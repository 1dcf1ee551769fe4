// The built-in symbols: their records and table, the symbol-id table, evaluator binding, the name tree, attributes and the string hash.
#include "modules/isp/symbolid/symbolid.h"

#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/tree/tree.h"
#include "modules/isp/isp_internal.h"

namespace {

// One built-in as the program defines it: name, symbol id, attribute bits and designed kind.
struct ISP_BuiltinDefinition {
  // The records take this literal by pointer instead of copying it, so a name must have static
  // storage and must not change while the program runs.
  const char *Name;
  // Indexes the id-keyed tables below. It is independent of the row's position, so rows can be
  // told apart by id wherever they stand.
  uint8_t SymbolId;
  // The starting attribute bits of the record; start-up adds the built-in, not-owned and static
  // flags on top.
  uint16_t Attributes;
  // The kind the built-in is meant to have once an evaluator is bound. What is published in
  // ISP_SymbolIdTable falls back to ISP_KindNone while there is no evaluator.
  int8_t Kind;
};

// Short names that keep the table rows on one line. Protected and Locked have no alias because no
// row starts with either bit.
constexpr uint16_t HF = ISP_FlagHoldFirst, HR = ISP_FlagHoldRest, FL = ISP_FlagFlat, OL = ISP_FlagOrderless,
                   LI = ISP_FlagListable, NU = ISP_FlagNumeric, CO = ISP_FlagConstant, DE = ISP_FlagDetermined;

// The 203 built-ins in the table's order. Kind -1 rows are data heads, option names and pattern
// constructors; the others get their evaluators from the units that bind them.
constexpr ISP_BuiltinDefinition ISP_BuiltinDefinitions[ISP_BuiltinCount] = {
    {"Symbol", ISP_IdSymbol, 0, 1},
    {"Null", ISP_IdNull, 0, -1},
    {"String", ISP_IdString, 0, -1},
    {"Integer", ISP_IdInteger, 0, -1},
    {"Real", ISP_IdReal, 0, -1},
    {"Rational", ISP_IdRational, DE, -1},
    {"Complex", ISP_IdComplex, DE, -1},
    {"List", ISP_IdList, DE, -1},
    {"HoldFirst", ISP_IdHoldFirst, 0, -1},
    {"HoldRest", ISP_IdHoldRest, 0, -1},
    {"HoldAll", ISP_IdHoldAll, 0, -1},
    {"Flat", ISP_IdFlat, 0, -1},
    {"Orderless", ISP_IdOrderless, 0, -1},
    {"Listable", ISP_IdListable, 0, -1},
    {"Numeric", ISP_IdNumeric, 0, -1},
    {"Constant", ISP_IdConstant, 0, -1},
    {"Determined", ISP_IdDetermined, 0, -1},
    {"Protected", ISP_IdProtected, 0, -1},
    {"Locked", ISP_IdLocked, 0, -1},
    {"True", ISP_IdTrue, CO, -1},
    {"False", ISP_IdFalse, CO, -1},
    {"Pi", ISP_IdPi, NU | CO, 0},
    {"e", ISP_Ide, NU | CO, 0},
    {"Degree", ISP_IdDegree, NU | CO, 0},
    {"Infinity", ISP_IdInfinity, NU | CO, 0},
    {"Indeterminate", ISP_IdIndeterminate, NU | CO, 0},
    {"Plus", ISP_IdPlus, FL | OL | LI | NU | DE, 1},
    {"Minus", ISP_IdMinus, LI | NU | DE, 1},
    {"Times", ISP_IdTimes, FL | OL | LI | NU | DE, 1},
    {"Divide", ISP_IdDivide, LI | NU | DE, 1},
    {"Power", ISP_IdPower, LI | NU | DE, 1},
    {"Abs", ISP_IdAbs, LI | NU | DE, 1},
    {"Round", ISP_IdRound, LI | NU | DE, 1},
    {"Floor", ISP_IdFloor, LI | NU | DE, 1},
    {"Ceiling", ISP_IdCeiling, LI | NU | DE, 1},
    {"Mod", ISP_IdMod, LI | NU | DE, 1},
    {"Random", ISP_IdRandom, LI | NU, 1},
    {"SeedRandom", ISP_IdSeedRandom, DE, 1},
    {"Exp", ISP_IdExp, LI | NU | DE, 1},
    {"Log", ISP_IdLog, LI | NU | DE, 1},
    {"Sqrt", ISP_IdSqrt, LI | NU | DE, 1},
    {"Sin", ISP_IdSin, LI | NU | DE, 1},
    {"Cos", ISP_IdCos, LI | NU | DE, 1},
    {"Tan", ISP_IdTan, LI | NU | DE, 1},
    {"ArcSin", ISP_IdArcSin, LI | NU | DE, 1},
    {"ArcCos", ISP_IdArcCos, LI | NU | DE, 1},
    {"ArcTan", ISP_IdArcTan, LI | NU | DE, 1},
    {"ArcTan2", ISP_IdArcTan2, LI | NU | DE, 1},
    {"Factorial", ISP_IdFactorial, LI | NU | DE, 1},
    {"Min", ISP_IdMin, FL | OL | NU | DE, 1},
    {"Max", ISP_IdMax, FL | OL | NU | DE, 1},
    {"And", ISP_IdAnd, HF | HR | DE, 1},
    {"Or", ISP_IdOr, HF | HR | DE, 1},
    {"Not", ISP_IdNot, DE, 1},
    {"Equal", ISP_IdEqual, DE, 1},
    {"Unequal", ISP_IdUnequal, DE, 1},
    {"Less", ISP_IdLess, DE, 1},
    {"Greater", ISP_IdGreater, DE, 1},
    {"LessEqual", ISP_IdLessEqual, DE, 1},
    {"GreaterEqual", ISP_IdGreaterEqual, DE, 1},
    {"SameQ", ISP_IdSameQ, DE, 1},
    {"UnsameQ", ISP_IdUnsameQ, DE, 1},
    {"Order", ISP_IdOrder, DE, 1},
    {"OrderedQ", ISP_IdOrderedQ, DE, 1},
    {"Head", ISP_IdHead, HF | DE, 1},
    {"Part", ISP_IdPart, HF | DE, 1},
    {"First", ISP_IdFirst, DE, 1},
    {"Last", ISP_IdLast, DE, 1},
    {"Length", ISP_IdLength, DE, 1},
    {"Prepend", ISP_IdPrepend, DE, 1},
    {"Append", ISP_IdAppend, DE, 1},
    {"Insert", ISP_IdInsert, DE, 1},
    {"Delete", ISP_IdDelete, DE, 1},
    {"Take", ISP_IdTake, DE, 1},
    {"Drop", ISP_IdDrop, DE, 1},
    {"Reverse", ISP_IdReverse, DE, 1},
    {"RotateLeft", ISP_IdRotateLeft, DE, 1},
    {"Flatten", ISP_IdFlatten, DE, 1},
    {"Thread", ISP_IdThread, DE, 1},
    {"Transpose", ISP_IdTranspose, DE, 1},
    {"Sort", ISP_IdSort, DE, 1},
    {"Join", ISP_IdJoin, DE, 1},
    {"Signature", ISP_IdSignature, DE, 1},
    {"Set", ISP_IdSet, HF | DE, 1},
    {"SetDelayed", ISP_IdSetDelayed, HF | HR | DE, 1},
    {"Rule", ISP_IdRule, DE, -1},
    {"RuleDelayed", ISP_IdRuleDelayed, HR | DE, -1},
    {"RuleEvaluated", ISP_IdRuleEvaluated, HR | DE, -1},
    {"ReplaceAll", ISP_IdReplaceAll, DE, 1},
    {"ReplaceRepeated", ISP_IdReplaceRepeated, DE, 1},
    {"ReplaceList", ISP_IdReplaceList, DE, 1},
    {"CompoundExpression", ISP_IdCompoundExpression, HF | HR | FL | DE, 1},
    {"If", ISP_IdIf, HR | DE, 1},
    {"While", ISP_IdWhile, HF | HR | DE, 1},
    {"Hold", ISP_IdHold, HF | HR | DE, -1},
    {"Evaluate", ISP_IdEvaluate, DE, 1},
    {"Get", ISP_IdGet, DE, 1},
    {"Put", ISP_IdPut, DE, 1},
    {"Attributes", ISP_IdAttributes, HF | HR | DE, 1},
    {"SetAttributes", ISP_IdSetAttributes, HF | DE, 1},
    {"ClearAttributes", ISP_IdClearAttributes, HF | DE, 1},
    {"Function", ISP_IdFunction, HF | HR | DE, 2},
    {"Slot", ISP_IdSlot, DE, -1},
    {"SlotSequence", ISP_IdSlotSequence, DE, -1},
    {"Apply", ISP_IdApply, DE, 1},
    {"Map", ISP_IdMap, DE, 1},
    {"Select", ISP_IdSelect, DE, 1},
    {"Cases", ISP_IdCases, DE, 1},
    {"DeleteCases", ISP_IdDeleteCases, DE, 1},
    {"Position", ISP_IdPosition, DE, 1},
    {"Block", ISP_IdBlock, HF | HR | DE, 1},
    {"Blank", ISP_IdBlank, DE, -1},
    {"BlankSequence", ISP_IdBlankSequence, DE, -1},
    {"BlankNullSequence", ISP_IdBlankNullSequence, DE, -1},
    {"Pattern", ISP_IdPattern, HF | DE, -1},
    {"Condition", ISP_IdCondition, HF | HR | DE, -1},
    {"PatternTest", ISP_IdPatternTest, HR | DE, -1},
    {"Repeated", ISP_IdRepeated, DE, -1},
    {"RepeatedNull", ISP_IdRepeatedNull, DE, -1},
    {"Alternatives", ISP_IdAlternatives, DE, -1},
    {"Verbatim", ISP_IdVerbatim, DE, -1},
    {"HoldPattern", ISP_IdHoldPattern, HF | HR | DE, -1},
    {"SetPattern", ISP_IdSetPattern, HF | HR | DE, -1},
    {"MatchQ", ISP_IdMatchQ, DE, 1},
    {"ToExpression", ISP_IdToExpression, DE, 1},
    {"ToString", ISP_IdToString, DE, 1},
    {"ToSymbol", ISP_IdToSymbol, DE, 1},
    {"FileSyntaxQ", ISP_IdFileSyntaxQ, DE, 1},
    {"StringJoin", ISP_IdStringJoin, DE, 1},
    {"StringLength", ISP_IdStringLength, DE, 1},
    {"StringTake", ISP_IdStringTake, DE, 1},
    {"StringDrop", ISP_IdStringDrop, DE, 1},
    {"StringPosition", ISP_IdStringPosition, DE, 1},
    {"StringMatchQ", ISP_IdStringMatchQ, DE, 1},
    {"ToCharacterCode", ISP_IdToCharacterCode, DE, 1},
    {"FromCharacterCode", ISP_IdFromCharacterCode, DE, 1},
    {"Encode", ISP_IdEncode, DE, 1},
    {"Object", ISP_IdObject, DE, -1},
    {"InvalidObject", ISP_IdInvalidObject, 0, 0},
    {"This", ISP_IdThis, 0, 0},
    {"Global", ISP_IdGlobal, 0, 0},
    {"Context", ISP_IdContext, HR | DE, 1},
    {"Local", ISP_IdLocal, HF | HR | DE, 1},
    {"Info", ISP_IdInfo, 0, 1},
    {"RuleInfo", ISP_IdRuleInfo, 0, 1},
    {"GetObject", ISP_IdGetObject, DE, 1},
    {"GetObjectName", ISP_IdGetObjectName, DE, 1},
    {"GetRelativePath", ISP_IdGetRelativePath, DE, 1},
    {"GetChildren", ISP_IdGetChildren, DE, 1},
    {"IsObjectOf", ISP_IdIsObjectOf, DE, 1},
    {"ClassOf", ISP_IdClassOf, DE, 1},
    {"DerivedFromQ", ISP_IdDerivedFromQ, DE, 1},
    {"CallMethod", ISP_IdCallMethod, DE, 1},
    {"CallMethodRaw", ISP_IdCallMethodRaw, DE, 1},
    {"Print", ISP_IdPrint, DE, 1},
    {"Directory", ISP_IdDirectory, DE, 1},
    {"SetDirectory", ISP_IdSetDirectory, DE, 1},
    {"File", ISP_IdFile, 0, -1},
    {"FileNames", ISP_IdFileNames, DE, 1},
    {"FileType", ISP_IdFileType, DE, 1},
    {"Save", ISP_IdSave, DE, 1},
    {"Load", ISP_IdLoad, DE, 1},
    {"System", ISP_IdSystem, DE, 1},
    {"Timing", ISP_IdTiming, HF | HR, 1},
    {"AbsoluteTime", ISP_IdAbsoluteTime, 0, 1},
    {"MachineName", ISP_IdMachineName, 0, 1},
    {"CpuSpeed", ISP_IdCpuSpeed, 0, 1},
    {"ByteCount", ISP_IdByteCount, 0, 1},
    {"ContextMemory", ISP_IdContextMemory, 0, 1},
    {"TotalMemory", ISP_IdTotalMemory, 0, 1},
    {"TotalPhysicalMemory", ISP_IdTotalPhysicalMemory, 0, 1},
    {"BreakPoint", ISP_IdBreakPoint, DE, 1},
    {"ProcessorType", ISP_IdProcessorType, CO, 0},
    {"OperatingSystem", ISP_IdOperatingSystem, CO, 0},
    {"Compile", ISP_IdCompile, DE, 1},
    {"CompiledFunction", ISP_IdCompiledFunction, HF | HR | DE, 2},
    {"ReleaseCompiledFunction", ISP_IdReleaseCompiledFunction, DE, 1},
    {"CFunction", ISP_IdCFunction, HF | HR | DE, 2},
    {"CGetDataMethod", ISP_IdCGetDataMethod, HF | HR | DE, 2},
    {"CSetDataMethod", ISP_IdCSetDataMethod, HF | HR | DE, 2},
    {"Define", ISP_IdDefine, HF | DE, 1},
    {"NCompile", ISP_IdNCompile, HF | HR | DE, 1},
    {"NCompiledFunction", ISP_IdNCompiledFunction, HF | HR | DE, 2},
    {"NativeCode", ISP_IdNativeCode, DE, -1},
    {"Label", ISP_IdLabel, HF | DE, -1},
    {"Int8", ISP_IdInt8, DE, -1},
    {"SignedInt8", ISP_IdSignedInt8, DE, -1},
    {"Int16", ISP_IdInt16, DE, -1},
    {"SignedInt16", ISP_IdSignedInt16, DE, -1},
    {"Int32", ISP_IdInt32, DE, -1},
    {"SignedInt32", ISP_IdSignedInt32, DE, -1},
    {"Int64", ISP_IdInt64, DE, -1},
    {"SignedInt64", ISP_IdSignedInt64, DE, -1},
    {"Single", ISP_IdSingle, DE, -1},
    {"Double", ISP_IdDouble, DE, -1},
    {"CString", ISP_IdCString, DE, -1},
    {"ExternalSymbol", ISP_IdExternalSymbol, DE, -1},
    {"ExternalReference", ISP_IdExternalReference, DE, -1},
    {"FullForm", ISP_IdFullForm, DE, -1},
    {"TreeForm", ISP_IdTreeForm, DE, -1},
    {"InputForm", ISP_IdInputForm, DE, -1},
    {"PaddedForm", ISP_IdPaddedForm, DE, -1},
    {"PrependTo", ISP_IdPrependTo, HF | DE, 1},  // its first argument is the variable it changes
};

// The row of each symbol id in the tables above, -1 for an id that no built-in has.
struct ISP_RowIndex {
  // Signed for the -1 marker, and 16 bits wide because row numbers run up to 202, past the range
  // of a signed byte.
  int16_t Row[ISP_SymbolIdCount];
};
// Inverts the definition table at compile time, so that an id leads to its row without a search
// and without depending on start-up order.
constexpr ISP_RowIndex ISP_MakeRowIndex() {
  ISP_RowIndex index{};
  // The fill with -1 has to come first: the zeros from the initialiser would otherwise send every
  // unused id to row 0, which is "Symbol".
  for (uint32_t id = 0; id < ISP_SymbolIdCount; id++) index.Row[id] = -1;
  // If two rows shared an id, the later one would overwrite the earlier here.
  // ISP_DefinitionsUnique detects that by counting the ids that ended up with a row.
  for (uint32_t row = 0; row < ISP_BuiltinCount; row++) index.Row[ISP_BuiltinDefinitions[row].SymbolId] = (int16_t)row;
  return index;
}
// Being a compile-time constant, it can be read by code that runs before ISP_SymbolIdStartup.
constexpr ISP_RowIndex ISP_RowOfId = ISP_MakeRowIndex();

// Every row has its own id, and no name is given twice.
constexpr bool ISP_DefinitionsUnique() {
  // Counts the ids that have a row. With 203 rows and one id used twice, only 202 ids would be
  // filled and the comparison at the end would fail.
  uint32_t rows = 0;
  for (uint32_t id = 0; id < ISP_SymbolIdCount; id++) rows += ISP_RowOfId.Row[id] >= 0;
  // Compares each pair of rows once. A table with fewer rows than ISP_BuiltinCount would leave
  // null names, and reading one here stops the compilation.
  for (uint32_t a = 0; a < ISP_BuiltinCount; a++)
    for (uint32_t b = a + 1; b < ISP_BuiltinCount; b++) {
      // Both pointers advance while the characters agree and the first name has not ended. "Hold"
      // against "HoldRest" stops at the terminator facing 'R', which differ, so the names count as
      // distinct.
      const char *x = ISP_BuiltinDefinitions[a].Name, *y = ISP_BuiltinDefinitions[b].Name;
      while (*x && *x == *y) x++, y++;
      // The characters can only be equal here when both names ended together, which means the
      // names are the same.
      if (*x == *y) return false;
    }
  return rows == ISP_BuiltinCount;
}
static_assert(ISP_DefinitionsUnique(), "symbol ids and names of the built-ins are unique");

// The attribute symbols and their bits, in listing order.
constexpr struct {
  // Must be the id of a built-in, since start-up uses its row as an index without testing for -1.
  // HoldAll has no entry: rows that hold all their arguments carry the HoldFirst and HoldRest bits
  // together.
  uint8_t SymbolId;
  uint16_t Flag;
} ISP_AttributeDefinitions[ISP_AttributeCount] = {
    {ISP_IdHoldFirst, ISP_FlagHoldFirst}, {ISP_IdHoldRest, ISP_FlagHoldRest},     {ISP_IdFlat, ISP_FlagFlat},
    {ISP_IdOrderless, ISP_FlagOrderless}, {ISP_IdListable, ISP_FlagListable},     {ISP_IdNumeric, ISP_FlagNumeric},
    {ISP_IdConstant, ISP_FlagConstant},   {ISP_IdDetermined, ISP_FlagDetermined}, {ISP_IdProtected, ISP_FlagProtected},
    {ISP_IdLocked, ISP_FlagLocked}};

// The built-in records, laid out as pool records whose links stay null: they lie outside the pool.
ISP_PoolRecord ISP_BuiltinRecords[ISP_BuiltinCount];

// Maps a built-in's name to its row number plus one. A null Root means that the tree is not up,
// which start-up, clean-up and ISP_FindBuiltin all test.
MEM_StringTree ISP_SymbolNameTree;

// Registered evaluator units in registration order, and which unit bound each symbol id.
ISP_EvaluatorUnit *ISP_EvaluatorUnits = nullptr;
// Indexed by symbol id, not by row. A null entry means the id is still free to be bound.
ISP_EvaluatorUnit *ISP_BoundBy[ISP_SymbolIdCount];
// Set from start-up to clean-up: bindings then take effect at once.
uint32_t ISP_SymbolTableUp = 0;

// The records are static storage, so the returned address stays the same through every start-up
// and clean-up.
ISP_Expression *ISP_RecordOfRow(uint32_t row) { return &ISP_BuiltinRecords[row].Node; }

// Words the report for ISP_BindEvaluator. With a name the built-in is quoted and the id is
// ignored; with a null name the id is printed instead, for the case where no built-in exists to be
// named.
void ISP_ReportBinding(const ISP_EvaluatorUnit *unit, const char *text, const char *name, uint32_t id) {
  GUI_StringClass message;
  message.AddString("ISP_BindEvaluator, ").AddString(text);
  if (name)
    message.AddString(" \"").AddString(name).AddString("\"");
  else
    message.AddString(" ").AddUnsigned(id);
  // A unit may have no name; it then shows as an empty pair of quotes.
  message.AddString(" (unit \"").AddString(unit->Name ? unit->Name : "").AddString("\").\n");
  // The function name is given by hand, so that the message is filed under the caller and not
  // under this helper.
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_BindEvaluator", ERR_Error, ERR_Administrator,
                        message.GetData());
}

// Binds one evaluator to its built-in's row; a binding that cannot hold is reported (when asked)
// and ignored.
void ISP_BindEvaluator(ISP_EvaluatorUnit *unit, const ISP_EvaluatorBinding &binding, uint32_t report) {
  // The binding speaks in symbol ids while ISP_BuiltinTable is ordered by row, so the id is
  // translated first.
  const int32_t row = ISP_RowOfId.Row[binding.SymbolId];
  if (row < 0) {
    if (report) ISP_ReportBinding(unit, "No built-in has the symbol id", nullptr, binding.SymbolId);
    return;
  }
  const ISP_BuiltinDefinition &definition = ISP_BuiltinDefinitions[row];
  // Rows designed without an evaluator, such as "List" or "Rule", refuse one, and a null evaluator
  // is refused for every row.
  if (definition.Kind == ISP_KindNone || !binding.Evaluator) {
    if (report) ISP_ReportBinding(unit, "No evaluator can be bound to", definition.Name, 0);
    return;
  }
  // The first binding wins and later ones leave it untouched. This also catches a unit that lists
  // the same id twice.
  if (ISP_BoundBy[binding.SymbolId]) {
    if (report) ISP_ReportBinding(unit, "An evaluator is bound already to", definition.Name, 0);
    return;
  }
  // The owner and the evaluator are set together: the owner entry is what turns later bindings
  // away. The change stays in ISP_BuiltinTable until ISP_PublishAll copies it to the table keyed
  // by id.
  ISP_BoundBy[binding.SymbolId] = unit;
  ISP_BuiltinTable[row].Evaluator = binding.Evaluator;
}

// Binds every registered unit's evaluators afresh, first unit first.
void ISP_BindAll(uint32_t report) {
  // Evaluators are cleared first, so that one whose unit has left the list does not linger in its
  // row.
  for (uint32_t row = 0; row < ISP_BuiltinCount; row++) ISP_BuiltinTable[row].Evaluator = nullptr;
  // Without this reset, the owners from the previous round would make ISP_BindEvaluator refuse
  // nearly every binding as already taken.
  std::memset(ISP_BoundBy, 0, sizeof(ISP_BoundBy));
  // List order decides conflicts: if two units bind the same id, the one registered earlier gets
  // it and the other is passed over.
  for (ISP_EvaluatorUnit *unit = ISP_EvaluatorUnits; unit; unit = unit->Next)
    for (uint32_t i = 0; i < unit->Count; i++) ISP_BindEvaluator(unit, unit->Bindings[i], report);
}

// Copies all rows to the table keyed by id. The rows must have their records by now, because
// ISP_SetSymbolIdEntry finds the slot through the record's symbol id.
void ISP_PublishAll() {
  for (uint32_t row = 0; row < ISP_BuiltinCount; row++) ISP_SetSymbolIdEntry(&ISP_BuiltinTable[row]);
}

}  // namespace

// In definition order, holding the designed kind and the current evaluator. Binding works on this
// table.
ISP_BuiltinEntry ISP_BuiltinTable[ISP_BuiltinCount];
// Keyed by symbol id and filled from ISP_BuiltinTable by publishing. Ids without a built-in keep a
// null record.
ISP_BuiltinEntry ISP_SymbolIdTable[ISP_SymbolIdCount];
ISP_AttributeEntry ISP_AttributeTable[ISP_AttributeCount];

// Builds the records, then the attribute table, then binds and publishes, and last fills the name
// tree. Each step reads what the one before it set. It returns 0 if the tree cannot be set up or
// filled; the symbol tables are already published by then, and ISP_SymbolIdCleanup takes them
// back.
uint32_t ISP_SymbolIdStartup() {
  // Only the address is needed here, so it can be taken before the loop has filled this record.
  ISP_Expression *symbol = ISP_RecordOfRow((uint32_t)ISP_RowOfId.Row[ISP_IdSymbol]);
  for (uint32_t row = 0; row < ISP_BuiltinCount; row++) {
    const ISP_BuiltinDefinition &definition = ISP_BuiltinDefinitions[row];
    ISP_Expression *record = ISP_RecordOfRow(row);
    record->Next = nullptr;
    record->SymbolId = definition.SymbolId;
    record->Spare = 1;
    // Records whose evaluator overwrites the bare symbol are not static: wherever such a name
    // stands, a pool copy of the record takes its place.
    record->Flags = (uint16_t)(ISP_FlagBuiltIn | ISP_FlagNotOwned | definition.Attributes |
                               (definition.Kind == ISP_KindSymbol ? 0 : ISP_FlagStatic));
    // Counts the terminator as well, so "Pi" gets length 3.
    record->Length = (uint32_t)std::strlen(definition.Name) + 1;
    // Points at the literal itself. The cast only fits the field's type; nothing may write through
    // this pointer or free it.
    record->Data = const_cast<char *>(definition.Name);
    // Every built-in has "Symbol" as its head, and the record of "Symbol" is its own head. Code
    // that follows heads upwards must expect this loop.
    record->Head = symbol;
    record->Args = nullptr;
    record->Real = 0.0;
    // The evaluator starts out null; ISP_BindAll below fills in those the registered units offer.
    ISP_BuiltinTable[row] = ISP_BuiltinEntry{record, nullptr, definition.Kind};
  }
  for (uint32_t i = 0; i < ISP_AttributeCount; i++)
    ISP_AttributeTable[i] =
        ISP_AttributeEntry{ISP_RecordOfRow((uint32_t)ISP_RowOfId.Row[ISP_AttributeDefinitions[i].SymbolId]),
                           ISP_AttributeDefinitions[i].Flag};
  // Units may have registered before start-up, when they were only put on the list. Their bindings
  // are tried here for the first time, so conflicts are reported here.
  ISP_BindAll(1);
  ISP_PublishAll();
  // From here on, registering or unregistering a unit changes the tables immediately.
  ISP_SymbolTableUp = 1;

  // A repeated start-up without a clean-up drops the old tree first, so that the names go into an
  // empty one.
  if (ISP_SymbolNameTree.Root) MEM_CleanupStringTree(&ISP_SymbolNameTree);
  // The three character groups cover every name in the table: letters of both cases, and digits
  // for names such as "ArcTan2" and "Int8".
  if (!MEM_StartupStringTree(&ISP_SymbolNameTree,
                             MEM_StringTreeLowerCase | MEM_StringTreeUpperCase | MEM_StringTreeDigits)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_Failed to startup symbol tree.\n");
    return 0;
  }
  // The value stored is the row plus one, so "Symbol" in row 0 gets 1 and "Null" gets 2, and 0 is
  // never stored. ISP_FindBuiltin takes the one off again.
  for (uint32_t row = 0; row < ISP_BuiltinCount; row++)
    if (!MEM_AddString(&ISP_SymbolNameTree, ISP_BuiltinDefinitions[row].Name, row + 1)) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_Startup, Failed to add symbol.\n");
      return 0;
    }
  return 1;
}

// Withdraws the published entries and the name tree but leaves the evaluator units on their list,
// so a later start-up binds them again without a new registration.
uint32_t ISP_SymbolIdCleanup() {
  if (ISP_SymbolNameTree.Root) MEM_CleanupStringTree(&ISP_SymbolNameTree);
  // Works even if start-up never ran: the rows then have null records, which
  // ISP_ClearSymbolIdEntry skips.
  for (uint32_t row = 0; row < ISP_BuiltinCount; row++) ISP_ClearSymbolIdEntry(&ISP_BuiltinTable[row]);
  // Units registered after this point only join the list and wait for the next start-up.
  ISP_SymbolTableUp = 0;
  return 1;
}

// The row must have a record, since its symbol id selects the slot to write.
uint32_t ISP_SetSymbolIdEntry(const ISP_BuiltinEntry *row) {
  ISP_BuiltinEntry &entry = ISP_SymbolIdTable[row->Record->SymbolId];
  entry.Record = row->Record;
  entry.Evaluator = row->Evaluator;
  // A built-in still waiting for its evaluator is published as ISP_KindNone, so the kind never
  // promises an evaluator that is null. The designed kind stays in ISP_BuiltinTable and is
  // published once a unit binds the symbol.
  entry.Kind = row->Evaluator ? row->Kind : (int32_t)ISP_KindNone;
  return 1;
}

uint32_t ISP_ClearSymbolIdEntry(const ISP_BuiltinEntry *row) {
  // A row that start-up has not filled has no symbol id to look up and nothing to withdraw.
  if (!row->Record) return 1;
  ISP_BuiltinEntry &entry = ISP_SymbolIdTable[row->Record->SymbolId];
  // The kind goes too, so that no dispatch can reach the cleared evaluator.
  entry.Kind = ISP_KindNone;
  entry.Evaluator = nullptr;
  entry.Record = nullptr;
  return 1;
}

// Gives null for an id without a built-in, and for every id before start-up or after clean-up.
ISP_Expression *ISP_StaticExpression(uint8_t symbolId) { return ISP_SymbolIdTable[symbolId].Record; }

// Returns the row in definition order, not the published entry, so its kind is the designed one
// even while the evaluator is null. A null name, an unknown name and a tree that is not up all
// give null.
const ISP_BuiltinEntry *ISP_FindBuiltin(const char *name) {
  MEM_StringTreeEntry *entry = nullptr;
  if (!name || !ISP_SymbolNameTree.Root || !MEM_SearchString(&ISP_SymbolNameTree, name, &entry)) return nullptr;
  // Undoes the offset from start-up: value 1 is row 0, and value 203 is the last row.
  return entry->Value <= ISP_BuiltinCount ? &ISP_BuiltinTable[entry->Value - 1] : nullptr;
}

// Decides by address alone and never reads the node, so null simply gives 0. A pool copy of a
// built-in's record lies outside the array and gives 0 too, whatever flags it carries.
uint32_t ISP_IsBuiltInRecord(const ISP_Expression *node) {
  const char *at = (const char *)node;
  return at >= (const char *)&ISP_BuiltinRecords[0] && at < (const char *)&ISP_BuiltinRecords[ISP_BuiltinCount];
}

// Adds each byte and multiplies, wrapping at 32 bits. The length alone ends the key, so zero bytes
// inside it count.
uint32_t ISP_StringHash(const char *key, uint32_t length) {
  // Starting from 1 makes zero bytes matter: an empty key gives 1 and a single zero byte gives
  // 0xEA8965F5, while a start from 0 would give 0 for both.
  uint32_t h = 1;
  // Bytes are sign-extended explicitly, so the hash does not depend on whether plain char is
  // signed. Byte 0xFF counts as -1: as a one-byte key it gives (1 - 1) times the factor, which is
  // 0.
  for (uint32_t i = 0; i < length; i++) h = (h + (uint32_t)(int32_t)(int8_t)key[i]) * 0xEA8965F5u;
  return h;
}

// Puts the unit itself on the list without copying it, so the unit and its bindings must stay
// alive until it is unregistered. Returns 0 only for a null unit.
uint32_t ISP_RegisterEvaluators(ISP_EvaluatorUnit *unit) {
  if (!unit) return 0;
  ISP_EvaluatorUnit **link = &ISP_EvaluatorUnits;
  while (*link) {
    // Registering twice is harmless. The check must come before Next is cleared below, because
    // clearing it on a unit already in the list would cut off all units behind it.
    if (*link == unit) return 1;
    link = &(*link)->Next;
  }
  // The unit goes to the end, which gives it the lowest priority when bindings conflict.
  unit->Next = nullptr;
  *link = unit;
  if (ISP_SymbolTableUp) {
    // Binding just the new unit gives the same result as binding all afresh, because it is last in
    // the list and cannot displace an earlier one.
    for (uint32_t i = 0; i < unit->Count; i++) ISP_BindEvaluator(unit, unit->Bindings[i], 1);
    ISP_PublishAll();
  }
  return 1;
}

// Walking the links rather than the units lets the first unit be taken out in the same way as any
// other.
uint32_t ISP_UnregisterEvaluators(ISP_EvaluatorUnit *unit) {
  for (ISP_EvaluatorUnit **link = &ISP_EvaluatorUnits; *link; link = &(*link)->Next)
    if (*link == unit) {
      *link = unit->Next;
      // Cleared only after the link before it has taken over the rest of the list.
      unit->Next = nullptr;
      // While the tables are down nothing is bound, and taking the unit off the list is enough.
      if (ISP_SymbolTableUp) {
        // Bindings of other units that this one held off may take its place now.
        ISP_BindAll(0);
        // Ids that no remaining unit binds are published with a null evaluator and ISP_KindNone,
        // so the id table keeps no pointer into the unit that left.
        ISP_PublishAll();
      }
      return 1;
    }
  // The unit was not on the list; a null unit ends up here as well.
  return 0;
}
