// The compact form of a While loop: its condition and steps, made of the quick forms, become a sequence of operations over registers and the stored values of the loop's names, which a run reads and writes under one hold of their context for many rounds.
#include "modules/isp/evaluate/program/loopform.h"

#include <cstring>
#include <new>

#include "modules/isp/evaluate/evaluate_internal.h"
#include "modules/isp/evaluate/quick_internal.h"
#include "modules/isp/evaluate/stack.h"

namespace {

enum : uint8_t {
  ISP_OpLoad,      // Out = the number the place holds, as a symbol that holds it evaluates
  ISP_OpLength,    // Out = the number of the place's arguments
  ISP_OpPart,      // Out = the place's argument at the index in register First, a number atom
  ISP_OpPlus,      // Out = the sum of the Count registers at Operands[First ...]
  ISP_OpTimes,     // the product, likewise
  ISP_OpMinus,     // Out = -a or a - b of the Count registers at Operands[First ...]
  ISP_OpRelation,  // the round's condition: relation Id of the registers at Operands[First ...]
  ISP_OpStore      // the place becomes the number in register Out, as an assignment writes it
};

struct ISP_LoopOp {
  uint8_t Kind;
  uint8_t Id;
  uint8_t Place;
  uint8_t Count;
  uint16_t Out;
  uint16_t First;
};

// How a place is used: read as a number, written, read as a list of arguments.
enum : uint8_t { ISP_UseRead = 1, ISP_UseWrite = 2, ISP_UseList = 4 };

// A call of the held tree that stands for its built-in only while the built-in is bound as it was
// and its record carries the attributes it had: checked again before every run.
struct ISP_LoopCheck {
  const ISP_Expression *Call;
  uint8_t Id;
  uint8_t Hold;
  uint8_t Free;  // a free call (its arguments evaluated) rather than one that holds exactly Hold
};

constexpr uint32_t ISP_LoopOpsMax = 96;
constexpr uint32_t ISP_LoopOperandsMax = 128;
constexpr uint32_t ISP_LoopRegistersMax = 96;
constexpr uint32_t ISP_LoopPlacesMax = 12;
constexpr uint32_t ISP_LoopListsMax = 4;
constexpr uint32_t ISP_LoopChecksMax = 64;
// Rounds of one run: the lock of the loop's context is let go of this often.
constexpr uint32_t ISP_LoopRounds = 512;

}  // namespace

struct ISP_LoopForm {
  const ISP_Expression *Body;  // the held compound, or null for a body of one step or none
  uint32_t OpCount;
  uint32_t OperandCount;
  uint32_t RegisterCount;
  uint32_t PlaceCount;
  uint32_t CheckCount;
  uint32_t ConditionEnd;  // the condition's operations are [0, ConditionEnd)
  uint32_t Steps;
  uint32_t StepEnd[ISP_StepsMax];  // step k's operations end at StepEnd[k]
  ISP_LoopOp Ops[ISP_LoopOpsMax];
  uint16_t Operands[ISP_LoopOperandsMax];
  ISP_QuickNumber Registers[ISP_LoopRegistersMax];  // the constants are filled when the form is made
  ISP_HeldPlace Places[ISP_LoopPlacesMax];
  uint8_t Uses[ISP_LoopPlacesMax];
  ISP_LoopCheck Checks[ISP_LoopChecksMax];
  // During a run: the arguments of the places read as lists (null: their chain is walked).
  ISP_Expression *const *Elements[ISP_LoopPlacesMax];
  uint32_t ElementCount[ISP_LoopPlacesMax];
  ISP_QuickNumber Numbers[ISP_StepsMax];  // the values of the steps done in the current round
};

namespace {

// A form kept for the next loop of the thread, so that a loop run again and again takes no
// memory of the allocator each time.
constinit thread_local ISP_LoopForm *ISP_SpareLoopForm = nullptr;
thread_local ISP_ThreadOwner<ISP_LoopForm> ISP_SpareLoopFormOwnerOfThread{ISP_SpareLoopForm};

// Makes the form as the quick forms read the tree: what ISP_QuickCondition and ISP_QuickStep
// compute, and nothing they leave to the evaluator.
class ISP_LoopCompiler {
 public:
  explicit ISP_LoopCompiler(ISP_LoopForm &form) : Form(form) {}

  uint32_t Condition(const ISP_Expression *condition) {
    const uint8_t id = ISP_QuickRelationOf(condition);
    const ISP_Expression *first = condition->Args;
    if (!id || !first || !first->Next || first->Next->Next || !Check(condition, id, 0, 1)) return 0;
    const int32_t a = Number(first, 1), b = a < 0 ? -1 : Number(first->Next, 1);
    if (b < 0 || Form.OperandCount + 2 > ISP_LoopOperandsMax) return 0;
    Form.Operands[Form.OperandCount] = (uint16_t)a;
    Form.Operands[Form.OperandCount + 1] = (uint16_t)b;
    if (!Op(ISP_OpRelation, id, 0, 2, 0, (uint16_t)Form.OperandCount)) return 0;
    Form.OperandCount += 2;
    Form.ConditionEnd = Form.OpCount;
    return 1;
  }

  // x = n with x a user symbol and n a quick number.
  uint32_t Step(const ISP_Expression *step) {
    if (Form.Steps == ISP_StepsMax || ISP_IsStatic(step) || !ISP_IsHoldingCallOf(step, ISP_IdSet, ISP_FlagHoldFirst) ||
        !Check(step, ISP_IdSet, ISP_FlagHoldFirst, 0))
      return 0;
    const ISP_Expression *target = step->Args;
    const ISP_Expression *value = target ? target->Next : nullptr;
    if (!value || value->Next || !ISP_IsUserSymbol(target) || (target->Flags & ISP_FlagUserCode)) return 0;
    const int32_t number = Number(value, 1);
    const int32_t place = number < 0 ? -1 : Place(target, ISP_UseWrite);
    if (place < 0 || !Op(ISP_OpStore, 0, (uint8_t)place, 0, (uint16_t)number, 0)) return 0;
    Form.StepEnd[Form.Steps++] = Form.OpCount;
    return 1;
  }

 private:
  // The register that holds the tree's number, as ISP_Quick computes it; -1 when the tree is of
  // no form here.
  int32_t Number(const ISP_Expression *e, uint32_t depth) {
    if (depth >= ISP_QuickDepth || (e->Flags & ISP_FlagUserCode)) return -1;
    if (ISP_IsNumberAtom(e)) {
      const int32_t r = Register();
      if (r >= 0) ISP_TakeNumber(e, &Form.Registers[r]);
      return r;
    }
    if (ISP_IsUserSymbol(e)) return Read(ISP_OpLoad, e, ISP_UseRead, 0);
    for (const uint8_t id : {ISP_IdPlus, ISP_IdTimes, ISP_IdMinus})
      if (ISP_IsFreeCallOf(e, id)) return Arithmetic(e, id, depth + 1);
    const ISP_Expression *x = e->Args;
    if (ISP_IsHoldingCallOf(e, ISP_IdLength, 0)) {
      if (!x || x->Next || !ISP_IsUserSymbol(x) || (x->Flags & ISP_FlagUserCode) || !Check(e, ISP_IdLength, 0, 0))
        return -1;
      return Read(ISP_OpLength, x, ISP_UseList, 0);
    }
    if (ISP_IsHoldingCallOf(e, ISP_IdPart, ISP_FlagHoldFirst)) {
      // One index; deeper parts are left to the quick forms.
      if (!x || !x->Next || x->Next->Next || !ISP_IsUserSymbol(x) || (x->Flags & ISP_FlagUserCode) ||
          !Check(e, ISP_IdPart, ISP_FlagHoldFirst, 0))
        return -1;
      const int32_t index = Number(x->Next, depth + 1);
      return index < 0 ? -1 : Read(ISP_OpPart, x, ISP_UseList, (uint16_t)index);
    }
    return -1;
  }

  int32_t Arithmetic(const ISP_Expression *call, uint8_t id, uint32_t depth) {
    uint32_t count = 0;
    for (const ISP_Expression *arg = call->Args; arg; arg = arg->Next) count++;
    if ((id == ISP_IdMinus && (count < 1 || count > 2)) || count > 255 ||
        Form.OperandCount + count > ISP_LoopOperandsMax || !Check(call, id, 0, 1))
      return -1;
    // The operands' block is laid out first; the operands' own operations add theirs after it.
    const uint16_t first = (uint16_t)Form.OperandCount;
    Form.OperandCount += count;
    uint32_t i = 0;
    for (const ISP_Expression *arg = call->Args; arg; arg = arg->Next) {
      const int32_t r = Number(arg, depth);
      if (r < 0) return -1;
      Form.Operands[first + i++] = (uint16_t)r;
    }
    const int32_t out = Register();
    const uint8_t kind = id == ISP_IdPlus ? ISP_OpPlus : id == ISP_IdTimes ? ISP_OpTimes : ISP_OpMinus;
    return out >= 0 && Op(kind, id, 0, (uint8_t)count, (uint16_t)out, first) ? out : -1;
  }

  // An operation that reads the symbol's place into a new register.
  int32_t Read(uint8_t kind, const ISP_Expression *symbol, uint8_t use, uint16_t first) {
    const int32_t place = Place(symbol, use);
    const int32_t out = place < 0 ? -1 : Register();
    return out >= 0 && Op(kind, 0, (uint8_t)place, 0, (uint16_t)out, first) ? out : -1;
  }

  // The place of the name, one for each name however often it stands.
  int32_t Place(const ISP_Expression *symbol, uint8_t use) {
    for (uint32_t k = 0; k < Form.PlaceCount; k++) {
      const ISP_HeldPlace &place = Form.Places[k];
      if (place.KeyLength == symbol->Length &&
          (place.Name == symbol->Data || std::memcmp(place.Name, symbol->Data, symbol->Length) == 0)) {
        Form.Uses[k] |= use;
        return (int32_t)k;
      }
    }
    if (Form.PlaceCount == ISP_LoopPlacesMax) return -1;
    uint32_t lists = 0;
    for (uint32_t k = 0; k < Form.PlaceCount; k++) lists += (Form.Uses[k] & ISP_UseList) != 0;
    if ((use & ISP_UseList) && lists == ISP_LoopListsMax) return -1;
    Form.Places[Form.PlaceCount] = ISP_HeldPlace{symbol->Data, symbol->Length, 0, nullptr};
    Form.Uses[Form.PlaceCount] = use;
    return (int32_t)Form.PlaceCount++;
  }

  int32_t Register() {
    return Form.RegisterCount < ISP_LoopRegistersMax ? (int32_t)Form.RegisterCount++ : -1;
  }

  uint32_t Op(uint8_t kind, uint8_t id, uint8_t place, uint8_t count, uint16_t out, uint16_t first) {
    if (Form.OpCount == ISP_LoopOpsMax) return 0;
    Form.Ops[Form.OpCount++] = ISP_LoopOp{kind, id, place, count, out, first};
    return 1;
  }

  uint32_t Check(const ISP_Expression *call, uint8_t id, uint8_t hold, uint8_t free) {
    if (Form.CheckCount == ISP_LoopChecksMax) return 0;
    Form.Checks[Form.CheckCount++] = ISP_LoopCheck{call, id, hold, free};
    return 1;
  }

  ISP_LoopForm &Form;
};

// 1 while every call of the form still stands for its built-in as when the form was made, and
// the quick forms may run.
uint32_t ISP_LoopChecksHold(const ISP_LoopForm &form, const OBJSYS_ObjectIdClass *context) {
  if (!context || !ISP_QuickAllowed() || ISP_CachedFormsOff() || !ISP_SymbolsBound() || !ISP_StackRoomLeft())
    return 0;
  // The constants are number atoms while their heads govern no evaluation.
  if (ISP_SymbolIdTable[ISP_IdInteger].Kind == ISP_KindCall || ISP_SymbolIdTable[ISP_IdReal].Kind == ISP_KindCall)
    return 0;
  if (form.Body && !ISP_IsHeldCompound(form.Body)) return 0;
  for (uint32_t i = 0; i < form.CheckCount; i++) {
    const ISP_LoopCheck &check = form.Checks[i];
    if (check.Free ? !ISP_IsFreeCallOf(check.Call, check.Id) : !ISP_IsHoldingCallOf(check.Call, check.Id, check.Hold))
      return 0;
  }
  return 1;
}

// 1 when the held values are what the form reads and writes: a number read is an immediate
// number atom, a written one a number atom that is not protected, a list an immediate value.
// The arguments of each list are taken through its index where it has one.
uint32_t ISP_PlacesFit(ISP_LoopForm &form, ISP_ContextData *held) {
  for (uint32_t k = 0; k < form.PlaceCount; k++) {
    const ISP_Expression *value = form.Places[k].Value;
    const uint8_t use = form.Uses[k];
    if ((use & (ISP_UseRead | ISP_UseList)) && (value->Flags & ISP_FlagDelayed)) return 0;
    if ((use & (ISP_UseRead | ISP_UseWrite)) && !ISP_IsNumberAtom(value)) return 0;
    if ((use & ISP_UseWrite) && (value->Flags & (ISP_FlagProtected | ISP_FlagBuiltIn))) return 0;
    form.Elements[k] = nullptr;
    if (use & ISP_UseList) form.Elements[k] = ISP_HeldElements(held, value, &form.ElementCount[k]);
  }
  // An index made for one list may have taken the slot of another's: each must still be there.
  for (uint32_t k = 0; k < form.PlaceCount; k++) {
    if (!form.Elements[k]) continue;
    uint32_t count = 0;
    if (ISP_HeldElements(held, form.Places[k].Value, &count) != form.Elements[k] || count != form.ElementCount[k])
      return 0;
  }
  return 1;
}

// The n-th argument (n >= 1) of the list place k, or null.
inline const ISP_Expression *ISP_ListPart(const ISP_LoopForm &form, uint32_t k, uint32_t n) {
  if (form.Elements[k]) return n <= form.ElementCount[k] ? form.Elements[k][n - 1] : nullptr;
  const ISP_Expression *arg = form.Places[k].Value->Args;
  for (uint32_t i = 1; arg && i < n; i++) arg = arg->Next;
  return arg;
}

// Runs the operations [from, to): 1 when every one was done (a relation's outcome in *truth);
// 0 when one could not be, with nothing written.
uint32_t ISP_RunOps(ISP_LoopForm &form, uint32_t from, uint32_t to, uint32_t *truth) {
  ISP_QuickNumber *r = form.Registers;
  for (uint32_t i = from; i < to; i++) {
    const ISP_LoopOp &op = form.Ops[i];
    switch (op.Kind) {
      case ISP_OpLoad: {
        // As a symbol that holds a number becomes a copy of it, without the two attributes a copy drops.
        ISP_TakeNumber(form.Places[op.Place].Value, &r[op.Out]);
        r[op.Out].Flags &= (uint16_t) ~(ISP_FlagProtected | ISP_FlagLocked);
        break;
      }
      case ISP_OpLength: {
        uint32_t count = form.ElementCount[op.Place];
        if (!form.Elements[op.Place]) {
          count = 0;
          for (const ISP_Expression *arg = form.Places[op.Place].Value->Args; arg; arg = arg->Next) count++;
        }
        ISP_QuickNumber &n = r[op.Out];
        n.Head = ISP_StaticExpression(ISP_IdInteger);
        n.Flags = ISP_FlagNumeric | ISP_FlagConstant | ISP_FlagNotOwned;
        n.SymbolId = 0;
        n.Length = count;
        n.Real = 0.0;
        break;
      }
      case ISP_OpPart: {
        const ISP_QuickNumber &index = r[op.First];
        if (ISP_QuickIsReal(index) || (int32_t)index.Length <= 0) return 0;
        const ISP_Expression *node = ISP_ListPart(form, op.Place, index.Length);
        if (!node || !ISP_IsNumberAtom(node)) return 0;
        ISP_TakeNumber(node, &r[op.Out]);
        break;
      }
      case ISP_OpPlus:
      case ISP_OpTimes: {
        ISP_QuickAccumulator sum(op.Kind == ISP_OpTimes);
        for (uint32_t k = 0; k < op.Count; k++) sum.Add(r[form.Operands[op.First + k]]);
        sum.Write(&r[op.Out]);
        break;
      }
      case ISP_OpMinus: {
        const uint16_t *operands = &form.Operands[op.First];
        ISP_QuickDifference(r[operands[0]], op.Count == 2 ? &r[operands[1]] : nullptr, &r[op.Out]);
        break;
      }
      case ISP_OpRelation:
        *truth = ISP_QuickRelation(op.Id, r[form.Operands[op.First]], r[form.Operands[op.First + 1]]);
        break;
      default: {
        // A place that came to hold a protected number (from a part that carries the attribute)
        // is left to the assignment's own way, as the quick step leaves it.
        ISP_Expression *place = form.Places[op.Place].Value;
        if (place->Flags & (ISP_FlagProtected | ISP_FlagBuiltIn)) return 0;
        ISP_StoreQuickNumber(place, r[op.Out]);
        break;
      }
    }
  }
  return 1;
}

}  // namespace

void ISP_LoopFormRelease::operator()(ISP_LoopForm *form) const {
  if (!ISP_SpareLoopForm) {
    ISP_OwnOnThisThread(ISP_SpareLoopFormOwnerOfThread);
    ISP_SpareLoopForm = form;
    return;
  }
  delete form;
}

ISP_LoopFormPointer ISP_MakeLoopForm(const ISP_Expression *condition, const ISP_Expression *body) {
  if (!ISP_QuickAllowed() || ISP_CachedFormsOff()) return nullptr;
  ISP_LoopForm *form = ISP_SpareLoopForm;
  ISP_SpareLoopForm = nullptr;
  if (!form) form = new (std::nothrow) ISP_LoopForm;
  if (!form) return nullptr;
  ISP_LoopFormPointer made(form);
  form->Body = nullptr;
  form->OpCount = form->OperandCount = form->RegisterCount = form->PlaceCount = form->CheckCount = 0;
  form->ConditionEnd = form->Steps = 0;
  ISP_LoopCompiler compiler(*form);
  if (!compiler.Condition(condition)) return nullptr;
  if (body && ISP_IsHeldCompound(body)) {
    form->Body = body;
    for (const ISP_Expression *step = body->Args; step; step = step->Next)
      if (!compiler.Step(step)) return nullptr;
  } else if (body && !compiler.Step(body)) {
    return nullptr;
  }
  for (uint32_t k = 0; k < form->PlaceCount; k++) form->Places[k].Write = (form->Uses[k] & ISP_UseWrite) != 0;
  return made;
}

uint32_t ISP_RunLoopForm(ISP_LoopForm &form, const OBJSYS_ObjectIdClass *context, ISP_LoopStop *stop) {
  stop->Step = 0;
  stop->Again = 0;
  stop->Numbers = form.Numbers;
  if (!ISP_LoopChecksHold(form, context)) return ISP_LoopAtCondition;
  ISP_ContextData *held = nullptr;
  const uint32_t placed = ISP_HoldPlaces(context, form.Places, form.PlaceCount, &held);
  if (placed != ISP_PlacesHeld) {
    stop->Again = placed == ISP_PlacesChanged;
    return ISP_LoopAtCondition;
  }
  uint32_t outcome = ISP_LoopGoesOn;
  if (!ISP_PlacesFit(form, held)) outcome = ISP_LoopAtCondition;
  for (uint32_t round = 0; round < ISP_LoopRounds && outcome == ISP_LoopGoesOn; round++) {
    uint32_t truth = 0;
    if (!ISP_RunOps(form, 0, form.ConditionEnd, &truth)) {
      outcome = ISP_LoopAtCondition;
      break;
    }
    if (!truth) {
      outcome = ISP_LoopDone;
      break;
    }
    uint32_t at = form.ConditionEnd;
    for (uint32_t k = 0; k < form.Steps; at = form.StepEnd[k++]) {
      if (!ISP_RunOps(form, at, form.StepEnd[k], nullptr)) {
        stop->Step = k;
        outcome = ISP_LoopAtStep;
        break;
      }
      // A step's value is the number it stored.
      form.Numbers[k] = form.Registers[form.Ops[form.StepEnd[k] - 1].Out];
    }
  }
  ISP_LeaveContext(held, "ISP_EvaluateSymbol");
  return outcome;
}
