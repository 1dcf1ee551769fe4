// A text member of a notebook's block as a zero-terminated copy: the field holds at most 255 characters, and a copy of another machine's block may lack its zero.
#pragma once
#include <cstring>

#include "modules/vr/vr/member.h"

inline void NOTEBOOK_Field(const char (&field)[VR_StringSize], char (&text)[VR_StringSize]) {
  std::memcpy(text, field, sizeof(text));
  text[sizeof(text) - 1] = '\0';
}
