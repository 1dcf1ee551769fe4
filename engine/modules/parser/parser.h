// The priority token parser: table-driven parsing of texts and files with longest-match tokens
// and operator priorities, and the small text operations its actions need.
#pragma once
#include <cstdint>

// A token list is a flat array of address-sized words made of entries, ended by a zero word
// where the next entry's token would stand. An entry is: the token text's address; optionally
// a priority (1 to 65535); the action's address; zero or more nonzero data words; a zero word.
typedef uintptr_t PARS_Word;
typedef const PARS_Word PARS_TokenList;

// The arguments of the running parse call, handed to every action so that it can parse on.
struct PARS_CallRecord {
  PARS_TokenList *list;
  uint32_t priority;
};

// An action: called with the parse position (which it may move on), its entry's data words and
// their count, the priority its token was taken with and the running parse call's arguments.
// Nonzero goes on, 0 ends the parse as failed.
typedef uint32_t (*PARS_Action)(const char **position, const PARS_Word *data, uint32_t dataCount, uint32_t priority,
                                const PARS_CallRecord *call);

uint32_t PARS_ParsStringPriority(const char **position, PARS_TokenList *list, uint32_t priority);
uint32_t PARS_ParsFilePriority(const char *fileName, PARS_TokenList *list, uint32_t priority);
uint32_t PARS_SkipWhiteSpaceCharacters(const char **position);
uint32_t PARS_StrAt(const char **position, const char *token);
uint32_t PARS_StrAfter(const char **position, const char *token);
uint32_t PARS_StrPos(const char *start, const char *place, uint32_t *line, uint32_t *column, uint32_t tabWidth);
uint32_t PARS_Nop(const char **position, const PARS_Word *data, uint32_t dataCount, uint32_t priority,
                  const PARS_CallRecord *call);
uint32_t PARS_SyntaxError(const char **position, const PARS_Word *data, uint32_t dataCount, uint32_t priority,
                          const PARS_CallRecord *call);
