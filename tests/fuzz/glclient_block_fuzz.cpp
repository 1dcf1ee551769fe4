// Fuzz target: GL client objects whose servers are on another machine receive a run of member messages and UpdateAllData blocks of any length, name and sender.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/gui/gui.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/classes/classes.h"
#include "modules/shell/shell.h"
#include "quiet_machine.h"

namespace {

using namespace machine_fixture;

// The client classes that the input's blocks reach, each with a server of machine 10.0.0.2.
const char *const ClientClasses[] = {
    "MaterialClientClass", "LinkClientClass",       "PrsClientClass",          "CameraClientClass",
    "TargetScreenClientClass", "TargetTextureClientClass", "MeshClientClass",     "BooleanClientClass",
    "ParticlesClientClass",  "StaticMeshClientClass",  "EarthSkyClientClass",      "MeshResourceClientClass",
    "MeshInstanceClientClass", "MeshModifierClientClass", "ParametricClientClass", "BernsteinClientClass",
    "LightClientClass",      "TextClientClass",        "FontClientClass",          "NotebookClientClass",
    "MapStageClientClass",   "BitmapClientClass"};
constexpr uint32_t ClientCount = sizeof(ClientClasses) / sizeof(ClientClasses[0]);
constexpr uint32_t ServerAddress = 10u | (2u << 24);

std::vector<std::string> methodNames;  // every member of every level, UpdateAllData, MaterialChanged, StartTime, SetResolution
std::vector<std::string> shortNames;   // the levels' short names
OBJSYS_ObjectIdClass clients[ClientCount];

uint32_t SendNowhere(OBJSYS_MethodBlock *, OBJSYS_ObjectIdClass *, uint32_t) { return 1; }

OBJSYS_ObjectIdClass ServerOf(uint32_t i) { return OBJSYS_InitObjectIdParts(1, ServerAddress, 0, 1000 + i); }

void Start() {
  fuzz_machine::StartQuietMachine("glclient_block_fuzz");
  for (const char *module : {"cputime", "measure", "shell", "isp", "isputil", "math", "vr", "server", "client"})
    if (!EXT_AddModule(module, EXT_ModeStrict)) {
      std::fprintf(stderr, "The module \"%s\" did not start.\n", module);
      abort();
    }
  const MODULE_ClassGlueRecord *tables = GLCLN_GetModuleTables();
  if (!MODULE_AddClassList(*tables->classList) || !MODULE_InstallMethodList(*tables->methodList) ||
      !GLCLN_InitClientClasses())
    abort();
  // Blocks that the clients send to their servers (Connect, Disconnect) go nowhere.
  testdriver::Remove();
  for (uint32_t channel = 0; channel < 2; ++channel) {
    OBJSYS_TransferDriverRecord record = testdriver::Record(channel);
    record.SendMethodBlock = SendNowhere;
    OBJSYS_InstallTransferDriver(&record);
  }
  if (!SHL_CallMessageDefine("~/Vr/Server/AddObject S EntityServerClass;")) abort();
  OBJSYS_ObjectIdClass server = PathId("~/Vr/Server/S");
  if (!OBJSYS_CallLocalClassStringMethod(OBJSYS_GetObjectIdObject(PathId("~/Vr/Client")), &server,
                                         Class("ClientRootClass"), "AddObject", "G GlClientClass", 0, 0))
    abort();
  OBJSYS_ObjectRecord *root = OBJSYS_GetObjectIdObject(PathId("~/Vr/Client/G"));
  for (uint32_t i = 0; i < ClientCount; i++) {
    OBJSYS_ObjectIdClass source = ServerOf(i);
    const std::string request = "C" + std::to_string(i) + " " + ClientClasses[i];
    if (!OBJSYS_CallLocalClassStringMethod(root, &source, root->classRecord, "AddObject", request.c_str(), 0, 0))
      abort();
    clients[i] = PathId(("~/Vr/Client/G/C" + std::to_string(i)).c_str());
    if (!OBJSYS_IsObjectIdValid(clients[i])) abort();
  }
#define NAMES(S, LIST)                                                            \
  shortNames.push_back(#S);                                                       \
  for (uint32_t r = 0; r < S##GlLevel.Interface->RowCount; r++)                   \
    methodNames.push_back(S##GlLevel.Interface->Rows[r].Name);
  GLCLN_LEVELS(NAMES)
#undef NAMES
  methodNames.push_back("UpdateAllData");
  methodNames.push_back("MaterialChanged");
  methodNames.push_back("StartTime");
  methodNames.push_back("SetResolution");
}

// Takes n bytes of the input (fewer at its end).
struct Reader {
  const uint8_t *data;
  size_t size, at = 0;
  uint32_t Byte() { return at < size ? data[at++] : 0; }
};

}  // namespace

// Each record: the client, the method, the sender (its own server, another object of that machine,
// a local object), a length, then the payload; an UpdateAllData record may begin with a level's
// short name in its 64-byte field.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started = (Start(), true);
  (void)started;
  Reader in{data, size};
  while (in.at < in.size) {
    const uint32_t client = in.Byte() % ClientCount;
    const std::string &method = methodNames[in.Byte() % methodNames.size()];
    const uint32_t sender = in.Byte();
    const uint32_t named = in.Byte();
    uint32_t length = in.Byte() | (in.Byte() << 8);
    length %= 2048;
    std::vector<uint8_t> payload;
    if (method == "UpdateAllData" && named % 2) {
      payload.resize(VR_ShortNameSize, 0);
      const std::string &name = shortNames[(named / 2) % shortNames.size()];
      std::memcpy(payload.data(), name.data(), name.size());
    }
    for (uint32_t i = 0; i < length && in.at < in.size; i++) payload.push_back((uint8_t)in.Byte());
    // A block of exactly its stated size, so that any read past the payload is seen.
    const uint32_t total = (uint32_t)(OBJSYS_BlockHeaderSize + payload.size());
    OBJSYS_MethodBlock *block = (OBJSYS_MethodBlock *)std::malloc(total);
    OBJSYS_InitBlock(block, method.c_str(), total, 0, 0, OBJSYS_LevelSystem);
    if (!payload.empty()) std::memcpy(OBJSYS_GetBlockPayload(block), payload.data(), payload.size());
    OBJSYS_ObjectIdClass source = sender % 3 == 0   ? ServerOf(client)
                                  : sender % 3 == 1 ? ServerOf((client + 1) % ClientCount)
                                                    : PathId("~/Vr/Server/S");
    OBJSYS_ObjectRecord *object = OBJSYS_GetObjectIdObject(clients[client]);
    if (object) OBJSYS_CallLocalClassMethod(object, &source, object->classRecord, block);
    std::free(block);
  }
  // The text-line buffer keeps what was printed up to its cap; it is emptied (its callbacks with
  // it) so that an input's prints do not outlive it.
  GUI_Cleanup();
  GUI_InstallCallBack(fuzz_machine::Quiet);
  return 0;
}
