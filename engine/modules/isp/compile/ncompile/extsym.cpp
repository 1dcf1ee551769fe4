// The codelet ExternalSymbol: pieces of code copied from a module of the engine's directory, their sizes by the module's order of exports, and their initialisation.
#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/isp/compile/ncompile/extsym.h"
#include "modules/isp/compile/ncompile/generate.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/builtin.h"

namespace {

// The most pieces a module's order may name, as there are export ordinals.
const uint32_t ISP_MostOrdinals = 65534;

uint32_t ISP_Fail(const char *function, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User, text);
  return 0;
}

// An expression whose head is no built-in symbol: a call such as f[x] or f[x][y].
uint32_t ISP_IsCompoundArgument(const ISP_Expression *e) {
  const ISP_Expression *head = e->Head;
  return head && !(ISP_IsBuiltIn(head) && ISP_HasHeadId(head, ISP_IdSymbol));
}

uint32_t ISP_IsString(const ISP_Expression *e) {
  return e && ISP_HasHeadId(e, ISP_IdString) && !ISP_IsBuiltIn(e) && e->Data;
}

// A module name that names a file in the engine's directory and nothing else.
uint32_t ISP_IsPlainModuleName(const char *name) {
  return *name && !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

// What both passes find for one codelet: the driver (a copy, so that no lock of the driver list
// is held while the module's own code runs), the module, the piece and its size.
struct ISP_Piece {
  EXT_ModuleDriverRecord Driver;
  void *Module;
  const char *ModuleName;
  const char *SymbolName;
  const void *Address;
  uint32_t Size;
};

// The module, loaded once per generation from the engine's directory. 0 after a message.
uint32_t ISP_LoadModule(ISP_CodeGeneration *generation, const char *function, ISP_Piece *piece) {
  for (uint32_t i = 0; i < generation->ModuleCount; i++)
    if (std::strcmp(generation->Modules[i].Name, piece->ModuleName) == 0) {
      piece->Module = generation->Modules[i].Handle;
      return 1;
    }
  std::string failed = std::string("ExternalSymbol, Failed to load module \"") + piece->ModuleName + "\".\n";
  const char *directory = FILE_GetWorkingDir();
  if (!ISP_IsPlainModuleName(piece->ModuleName) || !directory) {
    ISP_Fail(function, "ExternalSymbol, Only modules of the engine's directory can be loaded.\n");
    return ISP_Fail(function, failed.c_str());
  }
  const std::string path = std::string(directory) + "/" + piece->ModuleName;
  void *module = piece->Driver.Load ? piece->Driver.Load(path.c_str()) : nullptr;
  if (!module) return ISP_Fail(function, failed.c_str());
  ISP_GeneratedModule *grown = (ISP_GeneratedModule *)MEM_ReGetMem(
      &generation->Modules, (uint32_t)((generation->ModuleCount + 1) * sizeof(ISP_GeneratedModule)));
  char *name = grown ? STR_StringDup(piece->ModuleName) : nullptr;
  if (!name) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ExternalSymbol, Failed to allocate memory for a module entry.\n");
    return 0;
  }
  generation->Modules = grown;
  grown[generation->ModuleCount++] = ISP_GeneratedModule{name, module};
  piece->Module = module;
  return 1;
}

// Steps 1 to 9 of both passes. 0 after a message; pass names the size message's opening.
uint32_t ISP_FindPiece(ISP_CodeGeneration *generation, const ISP_Expression *codelet, const char *function,
                       const char *sizeOpening, ISP_Piece *piece) {
  const ISP_Expression *module = codelet->Args, *symbol = module ? module->Next : nullptr;
  if (!module) return ISP_Fail(function, "ExternalSymbol, Wrong number of arguments. (2 expected)\n");
  if (!ISP_IsString(module)) return ISP_Fail(function, "ExternalSymbol, Module name expected as first argument.\n");
  if (!symbol) return ISP_Fail(function, "ExternalSymbol, Wrong number of arguments. (2 expected)\n");
  if (!ISP_IsString(symbol)) return ISP_Fail(function, "ExternalSymbol, Symbol name expected as second argument.\n");
  if (!ISP_CheckSystemLevelDefine(__FILE__, (uint16_t)__LINE__, function, "ExternalSymbol")) return 0;
  piece->ModuleName = module->Data;
  piece->SymbolName = symbol->Data;
  {
    EXT_DriverAccess drivers(EXT_ModuleDriverPtr, function);
    const EXT_ModuleDriverRecord *driver = EXT_GetModuleDriver(&drivers, "dll");
    if (!driver) return ISP_Fail(function, "Module driver not found.\n");
    piece->Driver = *driver;
  }
  if (!ISP_LoadModule(generation, function, piece)) return 0;
  const std::string within = std::string("\" within module \"") + piece->ModuleName + "\"";
  piece->Address = piece->Driver.GetSymbol ? piece->Driver.GetSymbol(piece->Module, piece->SymbolName) : nullptr;
  if (!piece->Address)
    return ISP_Fail(function, (std::string("ExternalSymbol, Failed find symbol \"") + piece->SymbolName + within +
                               ".\n")
                                  .c_str());
  piece->Size = ISP_GetExternalSymbolSize(&piece->Driver, piece->Module, piece->Address);
  if (!piece->Size)
    return ISP_Fail(function, (std::string(sizeOpening) + piece->SymbolName + within +
                               ". (Make sure there is another symbol after the searched one)\n")
                                  .c_str());
  return 1;
}

}  // namespace

uint32_t ISP_GetExternalSymbolSize(const EXT_ModuleDriverRecord *driver, void *module, const void *address) {
  const char *const *order =
      driver->GetSymbol ? (const char *const *)driver->GetSymbol(module, ISP_EXPORT_ORDER_NAME) : nullptr;
  if (!order) return 0;
  for (uint32_t n = 0; n < ISP_MostOrdinals && order[n]; n++) {
    const void *other = driver->GetSymbol(module, order[n]);
    if (!other) return 0;
    const int64_t distance = (int64_t)((intptr_t)other - (intptr_t)address);
    if (distance > 0 && distance <= INT32_MAX) return (uint32_t)distance;
  }
  return 0;
}

uint32_t ISP_InitExternalSymbol(const EXT_ModuleDriverRecord *driver, void *module, const char *symbol,
                                void *destination, const ISP_Expression *first) {
  if (!first) return 1;
  const std::string name = std::string(symbol) + "Init";
  void *function = driver->GetSymbol ? driver->GetSymbol(module, name.c_str()) : nullptr;
  if (!function)
    return ISP_Fail(__func__, ("ExternalSymbol, Initialisation function \"" + name + "\" not found.\n").c_str());
  // A compound argument (one whose head is no built-in symbol, such as f[x]) is passed over; an
  // Integer or a Real is passed on; any other atom refuses the initialisation.
  uint32_t count = 0;
  for (const ISP_Expression *arg = first; arg; arg = arg->Next) {
    if (ISP_IsCompoundArgument(arg)) continue;
    if (ISP_IsBuiltIn(arg) || (!ISP_IsInteger(arg) && !ISP_IsReal(arg))) return 0;
    count++;
  }
  ISP_InitArgument *arguments =
      count ? (ISP_InitArgument *)MEM_GetMem((uint32_t)(count * sizeof(ISP_InitArgument))) : nullptr;
  if (count && !arguments) return 0;
  uint32_t i = 0;
  for (const ISP_Expression *arg = first; arg; arg = arg->Next) {
    if (ISP_IsCompoundArgument(arg)) continue;
    arguments[i++] = ISP_IsInteger(arg) ? ISP_InitArgument{ISP_InitInteger, ISP_GetInteger(arg), 0.0}
                                        : ISP_InitArgument{ISP_InitReal, 0, ISP_GetReal(arg)};
  }
  ((ISP_ExternalSymbolInit *)function)(destination, count, arguments);
  if (arguments) MEM_FreeMem(&arguments);
  return 1;
}

uint32_t ISP_SizeExternalSymbol(ISP_CodeGeneration *generation, ISP_Expression *codelet) {
  ISP_Piece piece{};
  if (!ISP_FindPiece(generation, codelet, __func__, "ExternalSymbol, Failed to determine size of symbol \"", &piece))
    return 0;
  generation->Offset += piece.Size;
  return 1;
}

uint32_t ISP_AddExternalSymbol(ISP_CodeGeneration *generation, ISP_Expression *codelet) {
  ISP_Piece piece{};
  if (!ISP_FindPiece(generation, codelet, __func__, "Generate ExternalSymbol, Failed to determine size of symbol \"",
                     &piece))
    return 0;
  uint8_t *destination = ISP_ReserveCode(generation, piece.Size);
  if (!destination) return 0;
  if (!ISP_InitExternalSymbol(&piece.Driver, piece.Module, piece.SymbolName, destination, codelet->Args->Next->Next))
    return ISP_Fail(__func__, "ExternalSymbol, Initialisation for external symbol failed.\n");
  std::memcpy(destination, piece.Address, piece.Size);
  return 1;
}

void ISP_ForgetGeneratedModules(ISP_CodeGeneration *generation) {
  for (uint32_t i = 0; i < generation->ModuleCount; i++) MEM_FreeMem(&generation->Modules[i].Name);
  if (generation->Modules) MEM_FreeMem(&generation->Modules);
  generation->Modules = nullptr;
  generation->ModuleCount = 0;
}
