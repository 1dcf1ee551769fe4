// Typed native values: the sizes of the type descriptors, the writers by kind and by type, and the reader by type.
#include "modules/isp/compile/ncompile/marshal.h"

#include <cstring>

#include "kernel/error/error.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/handle/handle.h"

namespace {

// 1 when the node is the built-in symbol of the id itself (not a call with that head).
uint32_t ISP_IsSymbolOf(const ISP_Expression *e, uint8_t id) {
  return e && ISP_IsBuiltIn(e) && e->SymbolId == id && !e->Args && ISP_HasHeadId(e, ISP_IdSymbol);
}

// The built-in symbol id of the node's head, or -1 when the head is no built-in symbol.
int ISP_HeadId(const ISP_Expression *e) {
  const ISP_Expression *h = e->Head;
  return h && ISP_IsBuiltIn(h) && ISP_HasHeadId(h, ISP_IdSymbol) ? h->SymbolId : -1;
}

// The first argument of a Blank type as a built-in symbol id, or -1.
int ISP_BlankKind(const ISP_Expression *type) {
  if (ISP_HeadId(type) != ISP_IdBlank || !type->Args) return -1;
  const ISP_Expression *kind = type->Args;
  // A Blank without an argument, and one whose argument is not a bare built-in symbol, both give
  // -1, which matches no kind the callers compare with.
  return ISP_IsBuiltIn(kind) && ISP_HasHeadId(kind, ISP_IdSymbol) && !kind->Args ? kind->SymbolId : -1;
}

// The room is tested before the pointer moves, so a write that does not fit changes neither the
// pointer nor the area. With 8 bytes left a double still fits and brings the pointer down to
// bottom exactly; an Integer after it gets ISP_PushNoRoom. The pointer must not start below
// bottom, because the distance is compared as an unsigned number.
uint32_t ISP_Write(uint8_t **pointer, const uint8_t *bottom, const void *value, uint32_t size) {
  if ((size_t)(*pointer - bottom) < size) return ISP_PushNoRoom;
  *pointer -= size;
  // Values are packed without padding, so a double written after one Integer starts 12 bytes below
  // the top and need not be aligned; memcpy copes with that where a direct store through a double
  // pointer might not.
  std::memcpy(*pointer, value, size);
  return ISP_PushDone;
}

// The mirror of ISP_Write with the same bounds test, lowering the pointer before it copies. Equal
// sizes in equal order therefore meet the same bytes again.
uint32_t ISP_Read(uint8_t **pointer, const uint8_t *bottom, void *value, uint32_t size) {
  if ((size_t)(*pointer - bottom) < size) return 0;
  *pointer -= size;
  std::memcpy(value, *pointer, size);
  return 1;
}

uint32_t ISP_WriteInteger(uint8_t **pointer, const uint8_t *bottom, uint32_t value) {
  return ISP_Write(pointer, bottom, &value, sizeof value);
}

// The callers pass Real, Integer or String as the kind, so what is left after the first two tests
// is a String. Its text is not copied: the area receives the address held in the node.
uint32_t ISP_WriteAtom(const ISP_Expression *value, int kind, uint8_t **pointer, const uint8_t *bottom) {
  if (kind == ISP_IdReal) {
    const double real = ISP_GetReal(value);
    return ISP_Write(pointer, bottom, &real, sizeof real);
  }
  if (kind == ISP_IdInteger) return ISP_WriteInteger(pointer, bottom, value->Length);
  const uint64_t address = (uint64_t)(uintptr_t)value->Data;
  return ISP_Write(pointer, bottom, &address, sizeof address);
}

// The handle of an object value Object[d, m, h] with an Integer h; 0 when it has none.
uint32_t ISP_ObjectHandle(const ISP_Expression *object, uint32_t *handle) {
  // Each step of the chain yields null once an argument is missing, so a short Object[...] ends in
  // a null h and a return of 0.
  const ISP_Expression *d = object->Args, *m = d ? d->Next : nullptr, *h = m ? m->Next : nullptr;
  if (!h || !ISP_IsInteger(h)) return 0;
  *handle = OBJSYS_ResolveRootHandle(h->Length);
  return 1;
}

// Object[Integer, Real, Integer] exactly.
uint32_t ISP_IsObjectIdentifier(const ISP_Expression *object) {
  const ISP_Expression *d = object->Args, *m = d ? d->Next : nullptr, *h = m ? m->Next : nullptr;
  // A non-null h implies that d and m exist, which is why h has to be tested first; a fourth
  // argument makes the form invalid.
  return h && !h->Next && ISP_IsInteger(d) && ISP_IsReal(m) && ISP_IsInteger(h);
}

// Returns ISP_PushRefused so that a caller can report and refuse in one return statement.
uint32_t ISP_ReportPush(const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_PushTypeArguments", ERR_Error, ERR_User,
                        text);
  return ISP_PushRefused;
}

// An object value against a type that is not a Blank: the class test of
// _?(IsObjectOf[#, "Class"]&) when the type is a PatternTest, any object otherwise.
uint32_t ISP_ObjectMatchesTest(const ISP_Expression *type, uint32_t handle) {
  if (ISP_HeadId(type) != ISP_IdPatternTest) return ISP_PushDone;
  // The class name is found by position: the second argument of PatternTest is the Function, its
  // first argument is the body, and the body's second argument is the name. A missing link leaves
  // name null and ends in the message below.
  const ISP_Expression *test = type->Args ? type->Args->Next : nullptr;
  const ISP_Expression *body = test && ISP_HeadId(test) == ISP_IdFunction ? test->Args : nullptr;
  const ISP_Expression *name = body && body->Args ? body->Args->Next : nullptr;
  if (!name || !ISP_HasHeadId(name, ISP_IdString) || ISP_IsBuiltIn(name))
    return ISP_ReportPush("NCompiledFunction, String expected.\n");
  // A handle that leads to no object is refused without a message, just like an object of another
  // class.
  const OBJSYS_ObjectRecord *object = OBJSYS_LookupObjectHandle(handle);
  return object && OBJSYS_IsObjectOf(object, name->Data) ? ISP_PushDone : ISP_PushRefused;
}

}  // namespace

uint32_t ISP_TypeSize(const ISP_Expression *type, uint32_t *size) {
  if (!type) return 0;
  // Null is a bare symbol, not a call, so its head is Symbol and the switch below would reject it;
  // it has to be recognised first.
  if (ISP_IsSymbolOf(type, ISP_IdNull)) {
    *size = 0;
    return 1;
  }
  switch (ISP_HeadId(type)) {
    case ISP_IdBlank:
      switch (ISP_BlankKind(type)) {
        case ISP_IdReal:
        case ISP_IdString:
          *size = 8;
          return 1;
        case ISP_IdInteger:
        case ISP_IdObject:
          *size = 4;
          return 1;
        default:
          return 0;
      }
    case ISP_IdAlternatives:
    case ISP_IdPatternTest:
      *size = 4;
      return 1;
    case ISP_IdList: {
      uint32_t total = 0;
      // Nested lists add up recursively: {_Real, {_Integer, _String}} gives 8 + (4 + 8) = 20, and
      // an empty list gives 0.
      for (const ISP_Expression *element = type->Args; element; element = element->Next) {
        uint32_t one = 0;
        // The sum is smaller than total exactly when the 32-bit addition wrapped around, and such
        // a type is refused.
        if (!ISP_TypeSize(element, &one) || total + one < total) return 0;
        total += one;
      }
      *size = total;
      return 1;
    }
    default:
      return 0;
  }
}

namespace {

// Walks the type in the order the values are written, with used carried through nested lists as
// the distance from the top. For {_Integer, _String, {_Real, _String}} it runs 4, 12, 20, 28, and
// the offsets are 12 and 28.
uint32_t ISP_CollectStringOffsets(const ISP_Expression *type, uint32_t *used, uint32_t *offsets, uint32_t capacity,
                                  uint32_t *count) {
  if (type && ISP_HeadId(type) == ISP_IdList) {
    for (const ISP_Expression *element = type->Args; element; element = element->Next)
      if (!ISP_CollectStringOffsets(element, used, offsets, capacity, count)) return 0;
    return 1;
  }
  uint32_t size = 0;
  // This also turns away a null type, which ISP_BlankKind below would dereference.
  if (!ISP_TypeSize(type, &size)) return 0;
  *used += size;
  // The size is added before the offset is taken, because a value's first byte lies at the lower
  // end of its slot.
  if (ISP_BlankKind(type) == ISP_IdString) {
    // Counting goes on past the capacity, so a caller can see from *count that its array was too
    // short.
    if (*count < capacity) offsets[*count] = *used;
    ++*count;
  }
  return 1;
}

}  // namespace

uint32_t ISP_TypeStringOffsets(const ISP_Expression *type, uint32_t *offsets, uint32_t capacity, uint32_t *count) {
  uint32_t used = 0;
  *count = 0;
  return ISP_CollectStringOffsets(type, &used, offsets, capacity, count);
}

uint32_t ISP_PushArguments(const ISP_Expression *expression, uint8_t **pointer, const uint8_t *bottom) {
  if (!expression) return ISP_PushRefused;
  for (const ISP_Expression *arg = expression->Args; arg; arg = arg->Next) {
    const int kind = ISP_HeadId(arg);
    // Starting from refusal means that a case which writes nothing, such as a symbol other than
    // True or False, needs no branch of its own.
    uint32_t done = ISP_PushRefused;
    switch (kind) {
      case ISP_IdReal:
      case ISP_IdInteger:
      case ISP_IdString:
        done = ISP_WriteAtom(arg, kind, pointer, bottom);
        break;
      case ISP_IdSymbol:
        if (ISP_IsSymbolOf(arg, ISP_IdTrue) || ISP_IsSymbolOf(arg, ISP_IdFalse))
          done = ISP_WriteInteger(pointer, bottom, arg->SymbolId == ISP_IdTrue);
        break;
      case ISP_IdList:
        // A list leaves no length or marker in the area: f[1, {2.5, True}] takes 4 + 8 + 4 = 16
        // bytes, the same as f[1, 2.5, True].
        done = ISP_PushArguments(arg, pointer, bottom);
        break;
      case ISP_IdObject: {
        uint32_t handle = 0;
        if (ISP_ObjectHandle(arg, &handle)) done = ISP_WriteInteger(pointer, bottom, handle);
        break;
      }
      default:
        break;
    }
    // The result is passed on as it is, so lack of room stays distinguishable from a refused
    // value, even out of a nested list.
    if (done != ISP_PushDone) return done;
  }
  return ISP_PushDone;
}

namespace {

// Walks values and types in step and recurses for nested lists, so the rules on too many or too
// few values hold at every level.
uint32_t ISP_PushTyped(const ISP_Expression *values, const ISP_Expression *types, uint8_t **pointer,
                       const uint8_t *bottom) {
  if (!values || !types) return ISP_PushRefused;
  const ISP_Expression *type = types->Args;
  for (const ISP_Expression *value = values->Args; value; value = value->Next, type = type->Next) {
    // This test also protects the loop's step, which reads type->Next.
    if (!type) return ISP_PushRefused;
    const int kind = ISP_HeadId(value);
    uint32_t done = ISP_PushRefused;
    switch (kind) {
      case ISP_IdReal:
      case ISP_IdInteger:
      case ISP_IdString:
        // The kinds must be equal, nothing is converted: an Integer against _Real is refused.
        if (ISP_BlankKind(type) == kind) done = ISP_WriteAtom(value, kind, pointer, bottom);
        break;
      case ISP_IdSymbol:
        if ((ISP_IsSymbolOf(value, ISP_IdTrue) || ISP_IsSymbolOf(value, ISP_IdFalse)) &&
            ISP_HeadId(type) == ISP_IdAlternatives)
          done = ISP_WriteInteger(pointer, bottom, value->SymbolId == ISP_IdTrue);
        break;
      case ISP_IdList:
        if (ISP_HeadId(type) == ISP_IdList) done = ISP_PushTyped(value, type, pointer, bottom);
        break;
      case ISP_IdObject: {
        if (!ISP_IsObjectIdentifier(value)) return ISP_ReportPush("NCompiledFunction, Invalid object identifier.\n");
        uint32_t handle = 0;
        // The result can be ignored, since the check above has established that the third argument
        // is an Integer.
        ISP_ObjectHandle(value, &handle);
        if (ISP_HeadId(type) == ISP_IdBlank)
          done = ISP_BlankKind(type) == ISP_IdObject ? ISP_PushDone : ISP_PushRefused;
        else
          done = ISP_ObjectMatchesTest(type, handle);
        // The handle is written after the type has accepted it, so a refused object takes no
        // bytes.
        if (done == ISP_PushDone) done = ISP_WriteInteger(pointer, bottom, handle);
        break;
      }
      default:
        break;
    }
    if (done != ISP_PushDone) return done;
  }
  return ISP_PushDone;
}

}  // namespace

uint32_t ISP_PushTypeArguments(const ISP_Expression *values, const ISP_Expression *types, uint8_t **pointer,
                               const uint8_t *bottom) {
  // Refusal and lack of room both become 0 here.
  return ISP_PushTyped(values, types, pointer, bottom) == ISP_PushDone;
}

uint32_t ISP_PopTypeResult(ISP_Expression **result, const ISP_Expression *type, uint8_t **pointer,
                           const uint8_t *bottom) {
  if (!type) return 0;
  const int head = ISP_HeadId(type);
  ISP_Expression *made = nullptr;
  if (head == ISP_IdBlank || head == ISP_IdPatternTest) {
    // A PatternTest is read back as a plain object handle; its class test is not applied to
    // results.
    const int kind = head == ISP_IdPatternTest ? ISP_IdObject : ISP_BlankKind(type);
    if (kind == ISP_IdReal) {
      double value = 0.0;
      if (!ISP_Read(pointer, bottom, &value, sizeof value)) return 0;
      made = ISP_CreateDouble(&value);
    } else if (kind == ISP_IdInteger) {
      int32_t value = 0;
      if (!ISP_Read(pointer, bottom, &value, sizeof value)) return 0;
      made = ISP_CreateLong(&value);
    } else if (kind == ISP_IdString) {
      uint64_t address = 0;
      // A null address is refused after the pointer has already gone down by 8, so after a failure
      // the pointer does not mark where reading began.
      if (!ISP_Read(pointer, bottom, &address, sizeof address) || !address) return 0;
      made = ISP_CreateString((char *)(uintptr_t)address, 0);
    } else if (kind == ISP_IdObject) {
      uint32_t handle = 0;
      if (!ISP_Read(pointer, bottom, &handle, sizeof handle)) return 0;
      const OBJSYS_ObjectIdClass id = OBJSYS_MakeLocalObjectId(handle);
      made = ISP_CreateObject(&id);
    } else {
      return 0;
    }
  } else if (head == ISP_IdAlternatives) {
    uint32_t word = 0;
    if (!ISP_Read(pointer, bottom, &word, sizeof word)) return 0;
    // The upper three bytes are ignored: a word of 0x00000100 reads as False, 0x00000002 as True.
    const uint8_t value = (uint8_t)(word & 0xFF) != 0;
    made = ISP_CreateBoolean(&value);
  } else if (head == ISP_IdSymbol) {
    // Null reads nothing and leaves the pointer where it is; any other bare symbol is no result
    // type.
    if (!ISP_IsSymbolOf(type, ISP_IdNull)) return 0;
    made = ISP_DynamicExpressionDefine(ISP_StaticExpression(ISP_IdNull));
  } else if (head == ISP_IdList) {
    made = ISP_CreateList();
    // tail points at the link to fill next, first the list's Args and then the Next of the newest
    // element, which keeps the elements in reading order.
    ISP_Expression **tail = made ? &made->Args : nullptr;
    for (const ISP_Expression *element = type->Args; made && element; element = element->Next) {
      ISP_Expression *one = nullptr;
      if (!ISP_PopTypeResult(&one, element, pointer, bottom)) {
        // One failing element gives up the whole list, so the part built so far is released and
        // the caller's *result stays untouched.
        ISP_FreeExpressionDefine(made);
        return 0;
      }
      *tail = one;
      tail = &one->Next;
    }
  } else {
    return 0;
  }
  // Catches a constructor that returned null in any branch above.
  if (!made) return 0;
  *result = made;
  return 1;
}
