// The GL client's class levels in the scene: blocks and member messages from a server on another machine (copied, checked, walked down the chain), a server on this machine read in place, the parent space with its world matrix, the material list, the client-only members and the notify names.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "glclient_test.h"
#include "modules/glclient/levels.h"
#include "modules/math/matrix.h"
#include "modules/vr/classes/prs/gl/gl.h"
#include "modules/vr/classes/prs/object/gl/gl.h"

namespace scene_test {
namespace {


std::string Matrix(float translation) {
  std::string bytes;
  for (uint32_t i = 0; i < 16; i++) bytes += Bytes(i % 5 == 0 ? 1.0f : i == 3 ? translation : 0.0f);
  return bytes;
}

class GlClientLevels : public GlClientScene {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientScene::SetUp());
    // A hook of the tests in a slot that no class fills, registered with the rest; the Mesh level's
    // full update counts too, in place of its Cuttable hook (read when a block arrives).
    MeshGlLevel.Hooks[Mesh_Row_WireFrame] = CountingHook;
    ASSERT_EQ(GLCLN_InitClientClasses(), 1u);
    MeshGlLevel.Hooks[CLN_UpdateAllDataSlot(&MeshGlLevel)] = CountingHook;
    HookCalls() = 0;
    capture.clear();
  }
  void TearDown() override {
    MeshGlLevel.Hooks[Mesh_Row_WireFrame] = nullptr;
    MeshGlLevel.Hooks[CLN_UpdateAllDataSlot(&MeshGlLevel)] = nullptr;
    GlClientScene::TearDown();
  }

  // A GL client below ~/Vr/Client/G whose server is the object h of machine 5.
  static OBJSYS_ObjectRecord *RemoteClient(const char *name, const char *clientClass, uint32_t h) {
    const std::string request = std::string(name) + " " + clientClass;
    EXPECT_EQ(Send(Id("~/Vr/Client/G"), RemoteId(5, h), "AddObject", request + '\0'), 1u);
    return Object(("~/Vr/Client/G/" + std::string(name)).c_str());
  }
  static uint32_t FromServer(const char *path, uint32_t h, const char *method, const std::string &payload) {
    return Send(Id(path), RemoteId(5, h), method, payload);
  }
  static std::string BlockBytes(OBJSYS_ObjectRecord *object, const CLN_ClientLevel &level) {
    const uint8_t *block = CLN_LevelBlock(object, &level);
    return block ? std::string((const char *)block, level.Interface->BlockSize) : "-";
  }
};

// A server on another machine fills zero-filled private blocks: each block walks down the
// client's chain to the level that it names, with its size checked; member messages with their
// family's length; all from the client's own server only.
TEST_F(GlClientLevels, AnotherMachinesServerFillsTheCopiesThroughItsCheckedBlocks) {
  OBJSYS_ObjectRecord *mesh = RemoteClient("M", "MeshClientClass", 77);
  ASSERT_NE(mesh, nullptr) << capture.text();
  EXPECT_EQ(ClassAt("~/Vr/Client/G/M"), "MeshGlClientClass");
  EXPECT_EQ(BlockBytes(mesh, PrsGlLevel), std::string(320, '\0'));
  EXPECT_EQ(BlockBytes(mesh, MeshGlLevel), std::string(4, '\0'));
  const char *path = "~/Vr/Client/G/M";

  const struct {
    const char *what, *method;
    std::string payload;
    uint32_t result;
    const char *message;
  } cases[] = {
      {"a Prs block of the wrong size", "UpdateAllData", Named("Prs", std::string(100, 'x')), 0,
       "Invalid data size for initialization.\n   Class: \"Prs\"   Interface Size: 320   Block Data Size: 100\n"},
      {"a Mesh block of the wrong size", "UpdateAllData", Named("Mesh", std::string(5, 'x')), 0,
       "Invalid data size for initialization.\n   Class: \"Mesh\"   Interface Size: 4   Block Data Size: 5\n"},
      {"a block that no level claims", "UpdateAllData", Named("Nothing", std::string(4, 'x')), 1, ""},
      {"a payload too short for a name", "UpdateAllData", "Mesh", 1, ""},
      {"a member message of the wrong length", "WireFrame", std::string(2, '\1'), 0,
       "MeshGlClientClass_WireFrame, Member message \"WireFrame\" refused: its payload of 2 bytes is not 1.\n"},
      {"a matrix one float short", "TMatrix", '\0' + Matrix(2.0f).substr(4), 0, "is not 65.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    capture.clear();
    HookCalls() = 0;
    EXPECT_EQ(FromServer(path, 77, c.method, c.payload), c.result);
    EXPECT_EQ(HookCalls(), 0u);
    if (*c.message) {
      EXPECT_TRUE(capture.contains(c.message)) << capture.text();
    } else {
      EXPECT_EQ(capture.text(), "");
    }
    EXPECT_EQ(BlockBytes(mesh, PrsGlLevel), std::string(320, '\0'));
    EXPECT_EQ(BlockBytes(mesh, MeshGlLevel), std::string(4, '\0'));
  }

  // A Prs block passes the Mesh and Object levels and is stored by the Prs level.
  const std::string prs = Matrix(7.0f) + std::string(256, '\0');
  EXPECT_EQ(FromServer(path, 77, "UpdateAllData", Named("Prs", prs)), 1u);
  EXPECT_EQ(BlockBytes(mesh, PrsGlLevel), prs);
  EXPECT_EQ(BlockBytes(mesh, ObjectGlLevel), std::string(20, '\0'));
  // The Mesh level's block and member message run the level's hooks.
  HookCalls() = 0;
  EXPECT_EQ(FromServer(path, 77, "UpdateAllData", Named("Mesh", std::string("\1\0\0\0", 4))), 1u);
  EXPECT_EQ(BlockBytes(mesh, MeshGlLevel), std::string("\1\0\0\0", 4));
  EXPECT_EQ(FromServer(path, 77, "WireFrame", std::string(1, '\0')), 1u);
  EXPECT_EQ(HookCalls(), 2u);
  EXPECT_EQ(BlockBytes(mesh, MeshGlLevel), std::string(4, '\0'));

  // Nothing from another sender, of this machine or another.
  capture.clear();
  EXPECT_EQ(FromServer(path, 78, "TMatrix", '\0' + Matrix(9.0f)), 0u);
  EXPECT_EQ(Send(Id(path), Id("~/Vr/Server/S"), "UpdateAllData", Named("Prs", Matrix(9.0f) + std::string(256, '\0'))),
            0u);
  EXPECT_TRUE(capture.contains("PrsGlClientClass_TMatrix, Accepted only from the server object.\n")) << capture.text();
  EXPECT_TRUE(capture.contains("MeshGlClientClass_UpdateAllData, Accepted only from the server object.\n"));
  EXPECT_EQ(BlockBytes(mesh, PrsGlLevel), prs);
}

// A text member carries its whole 256-byte field, terminator and what lies behind it included;
// the ParentSpace hook resolves what it names.
TEST_F(GlClientLevels, ATextMemberTakesItsWholeField) {
  OBJSYS_ObjectRecord *mesh = RemoteClient("M", "MeshClientClass", 77);
  OBJSYS_ObjectRecord *parent = RemoteClient("P", "PrsClientClass", 78);
  ASSERT_TRUE(mesh && parent) << capture.text();
  std::string field = std::string("../P") + '\0';
  while (field.size() < 256) field += (char)('a' + field.size() % 26);
  EXPECT_EQ(FromServer("~/Vr/Client/G/M", 77, "ParentSpace", field), 1u);
  EXPECT_EQ(BlockBytes(mesh, PrsGlLevel).substr(64), field);
  EXPECT_EQ(((PrsGlClientClass_Record *)mesh)->ParentSpace, parent->handle);
}

// A bitmap's "StartTime" from its server: a pad byte and the 64-bit microseconds, stored at the
// block's end; another length or another sender changes nothing. "Playing" only stores.
TEST_F(GlClientLevels, ABitmapTakesItsStartTimeFromItsServerOnly) {
  OBJSYS_ObjectRecord *bitmap = RemoteClient("B", "BitmapClientClass", 90);
  ASSERT_NE(bitmap, nullptr) << capture.text();
  EXPECT_EQ(ClassAt("~/Vr/Client/G/B"), "BitmapGlClientClass");
  const char *path = "~/Vr/Client/G/B";
  const uint64_t start = 0x0102030405060708ull;
  std::string time(1, '\0');
  time.append((const char *)&start, sizeof start);
  capture.clear();
  EXPECT_EQ(FromServer(path, 90, "StartTime", time.substr(0, 8)), 0u);
  EXPECT_TRUE(capture.contains(
      "BitmapGlClientClass_StartTime, Method \"StartTime\" refused: its payload of 8 bytes is not 9.\n"))
      << capture.text();
  EXPECT_EQ(FromServer(path, 91, "StartTime", time), 0u);
  EXPECT_TRUE(capture.contains("BitmapGlClientClass_StartTime, Accepted only from the server object.\n"));
  EXPECT_EQ(BlockBytes(bitmap, BitmapGlLevel), std::string(32, '\0'));
  EXPECT_EQ(FromServer(path, 90, "StartTime", time), 1u);
  EXPECT_EQ(FromServer(path, 90, "Playing", std::string(1, '\1')), 1u);
  EXPECT_EQ(BlockBytes(bitmap, BitmapGlLevel), std::string(1, '\1') + std::string(23, '\0') + time.substr(1));
}

// A block that reaches the client on another thread is stored at the start of the next frame.
TEST_F(GlClientLevels, ABlockFromAnotherThreadWaitsForTheNextFrame) {
  OBJSYS_ObjectRecord *mesh = RemoteClient("M", "MeshClientClass", 77);
  ASSERT_NE(mesh, nullptr);
  uint32_t queued = 0;
  std::thread peer([&] { queued = FromServer("~/Vr/Client/G/M", 77, "TMatrix", '\0' + Matrix(3.0f)); });
  peer.join();
  EXPECT_EQ(queued, 1u);
  EXPECT_EQ(BlockBytes(mesh, PrsGlLevel), std::string(320, '\0'));
  Frame();
  EXPECT_EQ(BlockBytes(mesh, PrsGlLevel).substr(0, 64), Matrix(3.0f));
}

// The scene of this machine as the GL client mirrors it: the server's blocks are read in place and
// never written; each change runs its hook once, through the notify pass.
class GlClientLocal : public GlClientLevels {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientLevels::SetUp());
    ASSERT_NO_FATAL_FAILURE(MirrorTree({"E EntityServerClass", "E/Graphics GraphicsServerClass",
                                        "E/Graphics/C CameraServerClass", "E/Graphics/M MeshServerClass",
                                        "E/Graphics/M/L1 LinkServerClass", "E/Graphics/M/L2 LinkServerClass",
                                        "E/Graphics/Mat MaterialServerClass", "E/Graphics/A PrsServerClass",
                                        "E/Graphics/A/B PrsServerClass", "E/Graphics/A/B/D PrsServerClass",
                                        "E/Graphics/R MeshResourceServerClass"},
                                       {"Graphics Gl"}));
    Frame();
    capture.clear();
    HookCalls() = 0;
  }
  static std::string Server(const char *path, const char *text) {
    return At((std::string("~/Vr/Server/E/Graphics/") + path).c_str(), text);
  }
};

TEST_F(GlClientLocal, TheMirrorsAreGlClientsThatReadTheServersBlocksInPlace) {
  const struct {
    const char *path, *className;
  } mirrors[] = {{"~/Vr/Client/E/Graphics", "GraphicsGlClientClass"},
                 {"~/Vr/Client/E/Graphics/C", "CameraGlClientClass"},
                 {"~/Vr/Client/E/Graphics/M", "MeshGlClientClass"},
                 {"~/Vr/Client/E/Graphics/M/L1", "LinkGlClientClass"},
                 {"~/Vr/Client/E/Graphics/A/B/D", "PrsGlClientClass"}};
  for (const auto &m : mirrors) EXPECT_EQ(ClassAt(m.path), m.className) << m.path;
  OBJSYS_ObjectRecord *mesh = Object("~/Vr/Client/E/Graphics/M");
  EXPECT_EQ(CLN_LevelBlock(mesh, &MeshGlLevel), CLN_ServerBlock(mesh, &MeshInterface));
  EXPECT_EQ(CLN_LevelBlock(mesh, &PrsGlLevel), CLN_ServerBlock(mesh, &PrsInterface));
  EXPECT_EQ(CAMERA_List.Count, 1u);

  // A change by script runs the member's hook once; a full update runs the level's hook once.
  EXPECT_EQ(Server("M", "SetWireFrame[True]"), "True");
  EXPECT_EQ(HookCalls(), 1u);
  EXPECT_EQ(Shell("~/Vr/Server/E/Graphics/M/UpdateAllData;"), 1u);
  EXPECT_EQ(HookCalls(), 2u);
  // A member message that reaches a client of this machine's server stores nothing in its block.
  const std::string before((const char *)CLN_ServerBlock(mesh, &MeshInterface), 4);
  EXPECT_EQ(Send(Id("~/Vr/Client/E/Graphics/M"), Id("~/Vr/Server/E/Graphics/M"), "WireFrame", std::string(1, '\0')),
            1u);
  EXPECT_EQ(std::string((const char *)CLN_ServerBlock(mesh, &MeshInterface), 4), before);
  EXPECT_EQ(HookCalls(), 3u);

  // The client-only members with their defaults.
  // (Range, the camera's default, is a built-in of the whole program: its test reads the default.)
  EXPECT_EQ(At("~/Vr/Client/E/Graphics/C", "SetVisibleGroup[{1, 32}]; GetVisibleGroup[]"), "List[1,32]");
  EXPECT_EQ(((CameraGlClientClass_Record *)Object("~/Vr/Client/E/Graphics/C"))->VisibleGroup, 0x80000001u);
  EXPECT_EQ(At("~/Vr/Client/E/Graphics/M", "{GetVisibilityGroup[], GetFogging[], GetRadius[]}"),
            "List[List[1],True,Infinity]");
  EXPECT_EQ(At("~/Vr/Client/E/Graphics/M", "SetVisibilityGroup[{2, 5}]; GetVisibilityGroup[]"), "List[2,5]");
  EXPECT_EQ(((ObjectGlClientClass_Record *)mesh)->VisibilityGroup, 0x12u);

  // MethodList lists the methods class by class from the base of the chain up.
  OBJSYS_ObjectIdClass reader = Client("R");
  ClearInbox();
  Send(Id("~/Vr/Client/E/Graphics/C"), reader, "MethodList", std::string(1, '\0'), OBJSYS_LevelUser);
  std::string listed;
  for (const Received &r : Messages("Print")) listed += std::string("\n") + r.payload.c_str();
  size_t at = 0;
  for (const char *method : {"BaseClass::AddObject", "\nClientClass::RequestUpdate", "\nGlClientClass::AddObject",
                             "\nPrsGlClientClass::TMatrix", "\nCameraGlClientClass::"}) {
    const size_t found = listed.find(method);
    ASSERT_NE(found, std::string::npos) << method << listed;
    EXPECT_GE(found, at) << method;
    at = found;
  }
  for (const char *member : {"FOV", "Near", "Far", "BgColor", "Fogging", "FogMode", "FogColor", "FogNear", "FogFar",
                             "FogHalfDist", "Detail", "Adaptation", "UpdateAllData", "Startup", "Cleanup"})
    EXPECT_NE(listed.find(std::string("CameraGlClientClass::") + member + ", "), std::string::npos) << member;

  // A mesh resource's server has no placement and no object level: its client keeps zero-filled
  // blocks of its own for them, the placement the identity.
  OBJSYS_ObjectRecord *resource = Object("~/Vr/Client/E/Graphics/R");
  ASSERT_EQ(ClassAt("~/Vr/Client/E/Graphics/R"), "MeshResourceGlClientClass");
  EXPECT_EQ(CLN_ServerBlock(resource, &PrsInterface), nullptr);
  EXPECT_EQ(BlockBytes(resource, PrsGlLevel), Matrix(0.0f) + std::string(256, '\0'));
  EXPECT_EQ(BlockBytes(resource, ObjectGlLevel), std::string(20, '\0'));
  EXPECT_EQ(CLN_LevelBlock(resource, &MeshResourceGlLevel), CLN_ServerBlock(resource, &MeshResourceInterface));

  // The camera leaves its list with its clean-up.
  Shell("~/Vr/Server/E/Graphics/DelObject C;");
  Frame();
  EXPECT_EQ(CAMERA_List.Count, 0u);
}

// The parent space: one warning per change or full update for a path that names nothing, a
// refusal for what cannot be a parent space, and the world matrix of a three-deep chain.
TEST_F(GlClientLocal, TheParentSpaceIsResolvedAndTheWorldMatrixBuiltFromIt) {
  const std::string missing = "Failed to find object ../Nowhere.\n";
  Server("A/B/D", "SetParentSpace[\"../Nowhere\"]");
  EXPECT_EQ((uint32_t)countOf(capture.text(), missing), 1u) << capture.text();
  EXPECT_EQ(Shell("~/Vr/Server/E/Graphics/A/B/D/UpdateAllData;"), 1u);
  EXPECT_EQ((uint32_t)countOf(capture.text(), missing), 2u);
  OBJSYS_ObjectRecord *d = Object("~/Vr/Client/E/Graphics/A/B/D");
  EXPECT_EQ(((PrsGlClientClass_Record *)d)->ParentSpace, 0u);

  // Refused: an object without a placement, the object itself, a chain that leads back.
  Server("A", "SetParentSpace[\"B/D\"]");
  for (const char *refused : {"../../..", ".", "../.."}) {
    capture.clear();
    Server("A/B/D", (std::string("SetParentSpace[\"") + refused + "\"]").c_str());
    EXPECT_TRUE(capture.contains(std::string("Object ") + refused + " cannot be the parent space.\n"))
        << refused << capture.text();
    EXPECT_EQ(((PrsGlClientClass_Record *)d)->ParentSpace, 0u) << refused;
  }

  // D in B's space, B in A's: the product with the outermost on the left.
  Server("A", "SetParentSpace[\"\"]");
  Server("A/B/D", "SetParentSpace[\"..\"]");
  Server("A/B", "SetParentSpace[\"..\"]");
  Server("A", "SetPosition[{1.0, 2.0, 3.0}]");
  Server("A/B", "SetRotation[{Pi/2, {0.0, 0.0, 1.0}}]");
  Server("A/B/D", "SetScaling[{2.0, 2.0, 2.0}]; SetPosition[{1.0, 0.0, 0.0}]");
  auto placement = [](const char *path) {
    MTH_Matrix4f m;
    std::memcpy(m.m, CLN_ServerBlock(Object(path), &PrsInterface), sizeof(m.m));
    return m;
  };
  const MTH_Matrix4f expected = MTH_MulMatrix4f(
      placement("~/Vr/Client/E/Graphics/A"),
      MTH_MulMatrix4f(placement("~/Vr/Client/E/Graphics/A/B"), placement("~/Vr/Client/E/Graphics/A/B/D")));
  MTH_Matrix4f world;
  ASSERT_EQ(PRS_WorldMatrix(d, &world), 1u);
  for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(world.m[i], expected.m[i]) << i;
  // (1, 0, 0) turned a quarter about z to (0, 1, 0), then moved by A.
  EXPECT_NEAR(world.m[3], 1.0f, 1e-6f);
  EXPECT_NEAR(world.m[7], 3.0f, 1e-6f);
  EXPECT_NEAR(world.m[11], 3.0f, 1e-6f);

  // A chain that loops (as stale handles could make it) ends at the first object met twice.
  ((PrsGlClientClass_Record *)Object("~/Vr/Client/E/Graphics/A"))->ParentSpace = d->handle;
  EXPECT_EQ(PRS_WorldMatrix(d, &world), 1u);
  // A removed parent space ends the chain.
  Shell("~/Vr/Server/E/Graphics/DelObject A;");
  Frame();
  EXPECT_EQ(Object("~/Vr/Client/E/Graphics/A"), nullptr);
}

// MaterialChanged lists the link children's targets in the children's order, an unresolved
// link as absent; a target of another class, or one that is gone, reads as absent too.
TEST_F(GlClientLocal, TheMaterialListHoldsTheLinkTargetsInOrder) {
  OBJSYS_ObjectRecord *mesh = Object("~/Vr/Client/E/Graphics/M");
  OBJSYS_ObjectRecord *material = Object("~/Vr/Client/E/Graphics/Mat");
  ASSERT_EQ(ClassAt("~/Vr/Client/E/Graphics/Mat"), "MaterialGlClientClass");
  ((LinkGlClientClass_Record *)Object("~/Vr/Client/E/Graphics/M/L2"))->Target =
      OBJSYS_MakeLocalObjectId(material->handle);
  EXPECT_EQ(Send(Id("~/Vr/Client/E/Graphics/M"), Id("~/Vr/Client/E/Graphics/M/L2"), "MaterialChanged"), 1u);
  ASSERT_EQ(OBJECT_MaterialCount(mesh), 2u);
  EXPECT_EQ(OBJECT_GetMaterial(mesh, 0, "MaterialGlClientClass"), nullptr);
  EXPECT_EQ(OBJECT_GetMaterial(mesh, 1, "MaterialGlClientClass"), material);
  EXPECT_EQ(OBJECT_GetMaterial(mesh, 1, "BitmapGlClientClass"), nullptr);
  EXPECT_EQ(OBJECT_GetMaterial(mesh, 2, "MaterialGlClientClass"), nullptr);
  Shell("~/Vr/Server/E/Graphics/DelObject Mat;");
  Frame();
  EXPECT_EQ(OBJECT_GetMaterial(mesh, 1, "MaterialGlClientClass"), nullptr);
}

}  // namespace
}  // namespace scene_test
