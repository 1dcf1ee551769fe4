// The "parser" module: its entries and the records through which the kernel finds its exports.
#include "modules/parser/parser.h"
#include "shared/module.h"

namespace {

uint32_t ParserStartup() {
  MODULE_PrintBanner("parser", "startup");
  return 1;
}

uint32_t ParserCleanup() {
  MODULE_PrintBanner("parser", "cleanup");
  return 1;
}

}  // namespace

// Each export is linked at the head of the list, so the list runs from the last linked back.
MODULE_BEGIN_EXPORTS
MODULE_EXPORT(PARS_StrAfter)
MODULE_EXPORT(PARS_StrAt)
MODULE_EXPORT(PARS_StrPos)
MODULE_EXPORT(PARS_SyntaxError)
MODULE_EXPORT(PARS_Nop)
MODULE_EXPORT(PARS_ParsFilePriority)
MODULE_EXPORT(PARS_ParsStringPriority)
MODULE_EXPORT(PARS_SkipWhiteSpaceCharacters)
MODULE_END_EXPORTS
MODULE_NO_IMPORTS
MODULE_DEFINE("parser", ParserStartup, nullptr, ParserCleanup)
