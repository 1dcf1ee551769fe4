// Compiled access of the extended value types: components moved between plain values and the value slots of compiled code, and the type patterns.
#include <cstring>

#include "modules/isputil/isputil.h"

namespace {

// Component i lies in slot i + 1 below the address just past the slots.
template <class T>
void ISPUTIL_ToRealSlots(void *slots, void *value, uint32_t count) {
  const T *components = static_cast<const T *>(value);
  uint8_t *end = static_cast<uint8_t *>(slots);
  for (uint32_t i = 0; i < count; i++) {
    const double slot = (double)components[i];
    std::memcpy(end - 8 * (i + 1), &slot, 8);
  }
}

template <class T>
void ISPUTIL_FromRealSlots(void *value, void *slots, uint32_t count) {
  T *components = static_cast<T *>(value);
  const uint8_t *end = static_cast<const uint8_t *>(slots);
  for (uint32_t i = 0; i < count; i++) {
    double slot;
    std::memcpy(&slot, end - 8 * (i + 1), 8);
    components[i] = (T)slot;
  }
}

}  // namespace

// The families with slots: CompGet, CompSet and the type pattern of each.
#define ISPUTIL_REAL_SLOTS(T, Element, count, pattern)                                                   \
  void ISP_CompGet##T(void *slots, void *value) { ISPUTIL_ToRealSlots<Element>(slots, value, count); }   \
  void ISP_CompSet##T(void *value, void *slots) { ISPUTIL_FromRealSlots<Element>(value, slots, count); } \
  const char *ISP_Comp##T() { return pattern; }

ISPUTIL_REAL_SLOTS(Float, float, 1, "_Real")
ISPUTIL_REAL_SLOTS(Vector2f, float, 2, "{_Real, _Real}")
ISPUTIL_REAL_SLOTS(Vector3f, float, 3, "{_Real, _Real, _Real}")
ISPUTIL_REAL_SLOTS(Vector4f, float, 4, "{_Real, _Real, _Real, _Real}")
ISPUTIL_REAL_SLOTS(Vector2d, double, 2, "{_Real, _Real}")
ISPUTIL_REAL_SLOTS(Vector3d, double, 3, "{_Real, _Real, _Real}")
ISPUTIL_REAL_SLOTS(Vector4d, double, 4, "{_Real, _Real, _Real, _Real}")
ISPUTIL_REAL_SLOTS(Matrix3d, double, 9, "{{_Real, _Real, _Real}, {_Real, _Real, _Real}, {_Real, _Real, _Real}}")
ISPUTIL_REAL_SLOTS(Matrix4f, float, 16,
                   "{{_Real, _Real, _Real, _Real}, {_Real, _Real, _Real, _Real}, {_Real, _Real, _Real, _Real}, "
                   "{_Real, _Real, _Real, _Real}}")
ISPUTIL_REAL_SLOTS(Quatf, float, 4, "{_Real, {_Real, _Real, _Real}}")

// Vector2l: two 4-byte integer slots.
void ISP_CompGetVector2l(void *slots, void *value) {
  const int32_t *components = static_cast<const int32_t *>(value);
  uint8_t *end = static_cast<uint8_t *>(slots);
  for (uint32_t i = 0; i < 2; i++) std::memcpy(end - 4 * (i + 1), &components[i], 4);
}
void ISP_CompSetVector2l(void *value, void *slots) {
  int32_t *components = static_cast<int32_t *>(value);
  const uint8_t *end = static_cast<const uint8_t *>(slots);
  for (uint32_t i = 0; i < 2; i++) std::memcpy(&components[i], end - 4 * (i + 1), 4);
}
const char *ISP_CompVector2l() { return "{_Integer, _Integer}"; }

// The families without compiled access.
#define ISPUTIL_NO_SLOTS(T)              \
  void ISP_CompGet##T(void *, void *) {} \
  void ISP_CompSet##T(void *, void *) {} \
  const char *ISP_Comp##T() { return nullptr; }

ISPUTIL_NO_SLOTS(Rational)
ISPUTIL_NO_SLOTS(Class)
ISPUTIL_NO_SLOTS(Function)
ISPUTIL_NO_SLOTS(ULongGroup)
