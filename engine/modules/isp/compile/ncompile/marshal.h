// Typed native values: the type descriptors of compiled code, writing expressions as native values and building expressions from them.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

// A native value area is written and read through a moving pointer that only goes down:
// writing a value of n bytes lowers the pointer by n and stores the value there; reading lowers
// it by n and reads there. Values written from a top are read back from the same top in the
// order they were written. Every function takes the area's lowest byte (bottom) and never
// writes or reads below it.
//
// Type descriptors and their native values:
//   _Real                       8 bytes, IEEE 754 double
//   _Integer                    4 bytes, two's complement
//   _String                     8 bytes, the address of a zero-terminated text (a 64-bit
//                               address: it does not fit the 4 bytes of a 32-bit word)
//   True|False                  4 bytes, 1 or 0 (read back by the lowest byte)
//   _Object, _?(IsObjectOf[#, "Class"]&)
//                               4 bytes, an object handle
//   Null                        no bytes (a result only)
//   {t1, t2, ...}               the elements' values in order

// The results of ISP_PushArguments.
enum : uint32_t {
  ISP_PushRefused = 0,  // a value of a kind it does not take, or one that does not match its type
  ISP_PushDone = 1,
  ISP_PushNoRoom = 2  // the values do not fit above the area's bottom
};

// The bytes a value of the type occupies. 1 with *size; 0 for a form that is no type descriptor
// (a result-only Null counts 0 bytes).
uint32_t ISP_TypeSize(const ISP_Expression *type, uint32_t *size);

// The places of the type's _String values in a value area written from its top: for each, in the
// order written, the distance from the top down to the first of its 8 address bytes. Writes at
// most capacity of them and counts all in *count. 0 for a form that is no type descriptor.
uint32_t ISP_TypeStringOffsets(const ISP_Expression *type, uint32_t *offsets, uint32_t capacity, uint32_t *count);

// Writes every argument of the expression by its own kind: a Real 8 bytes, an Integer 4, a
// String the address of its own text (valid while the expression lives), True 1 and False 0, a
// List its elements in place, an object value Object[d, m, h] its handle (the Root's stand-in
// written as the Root's own handle). ISP_PushRefused at the first other argument, without a
// message; what was written before it stays.
uint32_t ISP_PushArguments(const ISP_Expression *expression, uint8_t **pointer, const uint8_t *bottom);

// Writes the arguments of values matched one by one against the arguments of types. 1 when the
// values are used up (the slots of missing ones are left as they were); 0 when the types are
// used up first, a value does not match its type or a value would go below the bottom. An object value must be
// Object[Integer, Real, Integer] ("NCompiledFunction, Invalid object identifier.\n"); with the
// type _?(IsObjectOf[#, "Class"]&) it must be an object of that class or of one derived from it
// ("NCompiledFunction, String expected.\n" when the class name is no String).
uint32_t ISP_PushTypeArguments(const ISP_Expression *values, const ISP_Expression *types, uint8_t **pointer,
                               const uint8_t *bottom);

// Reads one value of the type into a new expression in *result, which the caller owns. A _String
// value is the address of a heap text of the kernel allocator, which the new String takes over
// (a null address builds nothing). 0, without a message, for a form that is no result type or a
// value that would lie below the bottom; *result is then untouched.
uint32_t ISP_PopTypeResult(ISP_Expression **result, const ISP_Expression *type, uint8_t **pointer,
                           const uint8_t *bottom);
