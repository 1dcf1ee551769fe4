// Number texts read by the C library in the "C" locale, backed by strtod_l.
#include "platform/system/numbers.h"

#include <locale.h>
#include <stdlib.h>

namespace {
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return locale;
}
}  // namespace

double PLAT_StringToDouble(const char *text, char **end) {
  const locale_t locale = CLocale();
  if (locale == (locale_t)0) return strtod(text, end);
  return strtod_l(text, end, locale);
}
