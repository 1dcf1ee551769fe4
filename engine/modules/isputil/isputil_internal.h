// What the utility module's own units share: the setters' messages and element rule, and node helpers of the getters.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

// A setter's message: its short name (its name less "ISP_") and the text that follows, "Error"
// at level "User" under the setter's full name. 0, for the setter to return.
uint32_t ISPUTIL_RefuseDefine(const char *sourceUnit, uint16_t line, const char *function, const char *shortName,
                              const char *suffix);
#define ISPUTIL_Refuse(shortName, suffix) \
  ISPUTIL_RefuseDefine(__FILE__, (uint16_t)__LINE__, __func__, (shortName), (suffix))
// "<shortName>, Wrong number of arguments. (<count> expected)\n". 0.
uint32_t ISPUTIL_WrongCountDefine(const char *sourceUnit, uint16_t line, const char *function, const char *shortName,
                                  uint32_t count);
#define ISPUTIL_WrongCount(shortName, count) \
  ISPUTIL_WrongCountDefine(__FILE__, (uint16_t)__LINE__, __func__, (shortName), (count))

// The setters' shared message tails.
extern const char ISPUTIL_ListExpected[];       // ", List expected.\n"
extern const char ISPUTIL_ExpectingElements[];  // ", Expecting vector elements.\n"
extern const char ISPUTIL_RealExpected[];       // ", Real expected.\n"
extern const char ISPUTIL_IntegerExpected[];    // ", Integer expected.\n"
extern const char ISPUTIL_ExpectingRow[];       // ", Expecting row vector.\n"

// The element rule of the number setters: a Real, an Integer, or Rational[n, d] of two Integers
// (n stored first, then divided by d read as a signed integer). Writes the element as a double
// or a float; 0 after the setter's message (a rational's numerator may be written already).
uint32_t ISPUTIL_NumberElementDefine(const char *sourceUnit, uint16_t line, const char *function, const char *shortName,
                                     const ISP_Expression *element, double *out);
uint32_t ISPUTIL_NumberElementDefine(const char *sourceUnit, uint16_t line, const char *function, const char *shortName,
                                     const ISP_Expression *element, float *out);
#define ISPUTIL_NumberElement(shortName, element, out) \
  ISPUTIL_NumberElementDefine(__FILE__, (uint16_t)__LINE__, __func__, (shortName), (element), (out))

// The getters' frame: the target loses its text, head and arguments (static ones stay) and
// becomes head[args] (a plain compound node) or, with ISPUTIL_BecomeReal, a Real atom. Its Next
// stays.
void ISPUTIL_BecomeCompound(ISP_Expression *target, uint8_t headId, ISP_Expression *args);
void ISPUTIL_BecomeReal(ISP_Expression *target, double value);
// A chain of new atoms, one per value, or null (nothing left behind) when the pool gave no node.
ISP_Expression *ISPUTIL_RealChain(const double *values, uint32_t count);
ISP_Expression *ISPUTIL_FloatChain(const float *values, uint32_t count);
ISP_Expression *ISPUTIL_IntegerChain(const int32_t *values, uint32_t count);
// A new List[chain] node; null (the chain freed) when either is missing.
ISP_Expression *ISPUTIL_NewList(ISP_Expression *chain);
