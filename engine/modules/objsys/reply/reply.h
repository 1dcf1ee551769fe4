// Replies and argument lists: text answers to a method's caller and the splitting of argument texts into words.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "modules/objsys/block/block.h"

// The word list of an argument text, owned by its caller. The text is a private copy (at most
// 1023 characters) cut into words in place; words[0 .. count-1] point into it.
struct OBJSYS_StringArray {
  char text[1024];
  uint32_t count;
  char *words[1024];
};

// Splits the text into words: blanks separate words, a double-quoted part is one word, a
// backslash makes the next character ordinary. Text past 1023 characters is dropped. 1.
uint32_t OBJSYS_CreateStringArray(const char *text, OBJSYS_StringArray *array);
// The same split of a text already copied to s, in place, into words (room for one word for
// every two characters, rounded up); the number of words.
uint32_t OBJSYS_SplitWords(char *s, char **words);
// Overwrites bytes that may have held a password (argument words, a string block) before their
// storage is freed; the stores are not left out by the compiler.
void OBJSYS_WipeBytes(void *bytes, size_t size);
// The word that OBJSYS_CreateStringArray turns back into exactly the text: blanks, quotes and
// backslashes are made ordinary with a backslash.
std::string OBJSYS_QuoteWord(const char *text);

// Sends the text to the caller as an asynchronous "Print" call; nothing is sent, and the
// result is 1, when the caller id is null or unset.
uint32_t OBJSYS_PrintDefine(OBJSYS_ObjectIdClass *callerId, OBJSYS_ObjectRecord *self, OBJSYS_ClassRecord *classRecord,
                            OBJSYS_MethodBlock *block, const char *text);
// Answers the call in block with the text: the "Print" block carries the answer bit and the
// call's synchronous-call id, and block is marked asynchronous so that no automatic
// acknowledge follows.
uint32_t OBJSYS_PrintAckDefine(OBJSYS_ObjectIdClass *callerId, OBJSYS_ObjectRecord *self,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block, const char *text);
// As OBJSYS_PrintDefine with ".\n" after the text; every argument must be given.
uint32_t OBJSYS_PrintMessageDefine(OBJSYS_ObjectIdClass *callerId, OBJSYS_ObjectRecord *self,
                                   OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block, const char *text);

// How a reply leaves: the asynchronous call of the dispatcher (target id, source object,
// block), installed by the dispatcher when it starts. Without one a reply fails. Returns the
// sender that was installed before.
typedef uint32_t (*OBJSYS_ReplySender)(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectRecord *source,
                                       OBJSYS_MethodBlock *block);
OBJSYS_ReplySender OBJSYS_SetReplySender(OBJSYS_ReplySender sender);
