// Replies and argument lists: "Print" answers to callers and the argument splitter.
#include "modules/objsys/reply/reply.h"

#include <atomic>
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"

namespace {
std::atomic<OBJSYS_ReplySender> replySender{nullptr};

uint32_t IsCallerUnset(const OBJSYS_ObjectIdClass *callerId) {
  return callerId == nullptr || !OBJSYS_IsObjectIdValid(*callerId);
}

// Builds the "Print" block, lets the adjust step fill in what the reply form needs, sends it
// to the caller and frees it.
uint32_t SendPrint(OBJSYS_ObjectIdClass *callerId, OBJSYS_ObjectRecord *self, const char *text, uint32_t answer,
                   OBJSYS_MethodBlock *call) {
  OBJSYS_MethodBlock *print = nullptr;
  if (!OBJSYS_InitStringBlock(&print, "Print", text, answer, OBJSYS_LevelUser)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to init string block.\n");
    return 0;
  }
  if (call != nullptr) {
    print->syncId = call->syncId;
    call->flags |= OBJSYS_BlockAsync;
  }
  const OBJSYS_ReplySender sender = replySender.load();
  uint32_t result = sender != nullptr ? sender(callerId, self, print) : 0;
  if (!result) ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to call async response method.\n");
  MEM_FreeMem(&print);
  return result;
}
}  // namespace

OBJSYS_ReplySender OBJSYS_SetReplySender(OBJSYS_ReplySender sender) { return replySender.exchange(sender); }

uint32_t OBJSYS_PrintDefine(OBJSYS_ObjectIdClass *callerId, OBJSYS_ObjectRecord *self, OBJSYS_ClassRecord *,
                            OBJSYS_MethodBlock *, const char *text) {
  if (IsCallerUnset(callerId)) return 1;
  return SendPrint(callerId, self, text, 0, nullptr);
}

uint32_t OBJSYS_PrintAckDefine(OBJSYS_ObjectIdClass *callerId, OBJSYS_ObjectRecord *self, OBJSYS_ClassRecord *,
                               OBJSYS_MethodBlock *block, const char *text) {
  if (IsCallerUnset(callerId)) return 1;
  if (block == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Invalid param data.\n");
    return 0;
  }
  return SendPrint(callerId, self, text, 1, block);
}

uint32_t OBJSYS_PrintMessageDefine(OBJSYS_ObjectIdClass *callerId, OBJSYS_ObjectRecord *self,
                                   OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block, const char *text) {
  if (callerId == nullptr || self == nullptr || classRecord == nullptr || block == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Invalid param data.\n");
    return 0;
  }
  GUI_StringClass message;
  message.AddString(text != nullptr ? text : "").AddString(".\n");
  if (!OBJSYS_IsObjectIdValid(*callerId)) return 1;
  return SendPrint(callerId, self, message.GetData(), 0, nullptr);
}

uint32_t OBJSYS_CreateStringArray(const char *text, OBJSYS_StringArray *array) {
  char *const s = array->text;
  const size_t length = text != nullptr ? strnlen(text, sizeof(array->text) - 1) : 0;
  memcpy(s, text != nullptr ? text : "", length);
  s[length] = 0;
  array->count = OBJSYS_SplitWords(s, array->words);
  return 1;
}

namespace {

// The characters at which a word stops being read as it is: the end of the text, the escape and
// the word's own end (a blank, or for a quoted word the closing quote).
struct WordStops {
  bool plain[256];
  bool quoted[256];
  constexpr WordStops() : plain(), quoted() {
    plain[0] = quoted[0] = true;
    plain[(unsigned char)'\\'] = quoted[(unsigned char)'\\'] = true;
    plain[(unsigned char)' '] = true;
    quoted[(unsigned char)'"'] = true;
  }
};
constexpr WordStops wordStops;

}  // namespace

uint32_t OBJSYS_SplitWords(char *s, char **words) {
  uint32_t count = 0;
  size_t p = 0;
  for (;;) {
    while (s[p] == ' ') ++p;
    if (s[p] == 0) return count;
    const bool quoted = s[p] == '"';
    if (quoted) ++p;
    const bool *stops = quoted ? wordStops.quoted : wordStops.plain;
    words[count++] = s + p;
    for (;;) {
      while (!stops[(unsigned char)s[p]]) ++p;
      if (s[p] == 0) return count;
      if (s[p] == '\\') {
        memmove(s + p, s + p + 1, strlen(s + p + 1) + 1);
        if (s[p] == 0) return count;
        ++p;
        continue;
      }
      s[p++] = 0;
      break;
    }
  }
}

void OBJSYS_WipeBytes(void *bytes, size_t size) {
  if (bytes == nullptr || size == 0) return;
  memset(bytes, 0, size);
  // The bytes count as read after the wipe, so that the compiler keeps it before the storage goes.
  __asm__ __volatile__("" : : "r"(bytes) : "memory");
}

std::string OBJSYS_QuoteWord(const char *text) {
  std::string word;
  for (const char *p = text; *p != 0; ++p) {
    if (*p == ' ' || *p == '"' || *p == '\\') word += '\\';
    word += *p;
  }
  return word;
}
