// Number texts read by the C library in the "C" locale, whatever the process locale is.
#pragma once

// The C library's strtod over the text in the "C" locale: decimal and hexadecimal forms,
// "inf", "infinity" and "nan"; end, when given, receives the first character not read.
double PLAT_StringToDouble(const char *text, char **end);
