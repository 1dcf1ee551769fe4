// The GL client's classes in the scene on one machine: a GL client object makes GL clients of its server's children through the client module's class-name rule, and refuses a text that does not end inside its block.
#include <gtest/gtest.h>

#include <string>

#include "glclient_test.h"
#include "modules/objsys/method/method.h"

namespace scene_test {
namespace {

class GlClientAddObject : public GlClientScene {};

// The class part becomes "...GlClientClass" and whatever followed it goes; a name that holds
// "ClientClass" itself stays as it is; a class part without it goes to the parent unchanged.
TEST_F(GlClientAddObject, TheClassPartIsRewrittenAndTheNameKept) {
  const struct {
    const char *request, *child, *childClass;
  } cases[] = {
      {"Sky EarthSkyClientClass", "Sky", "EarthSkyGlClientClass"},
      {"Cam CameraClientClass Extra", "Cam", "CameraGlClientClass"},
      {"MyClientClassBox MeshClientClass", "MyClientClassBox", "MeshGlClientClass"},
      {"Obj IspInterfaceClass", "Obj", "IspInterfaceClass"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(Send(Id("~/Vr/Client/G"), Id("~/Vr/Server/S"), "AddObject", std::string(c.request) + '\0'), 1u);
    EXPECT_EQ(ClassAt(("~/Vr/Client/G/" + std::string(c.child)).c_str()), c.childClass);
  }
  EXPECT_EQ(ClientsOf("~/Vr/Server/S"), "Client/G Client/G/Sky Client/G/Cam Client/G/MyClientClassBox");
}

// A text that runs to the end of the payload without its terminating zero is refused with a
// message, and nothing is made.
TEST_F(GlClientAddObject, AnUnterminatedTextIsRefused) {
  EXPECT_EQ(Send(Id("~/Vr/Client/G"), Id("~/Vr/Server/S"), "AddObject", std::string("Box MeshClientClass")), 0u);
  EXPECT_TRUE(capture.contains("GlClientClass_AddObject, Text argument does not end inside the method block.\n"))
      << capture.text();
  EXPECT_EQ(OBJSYS_GetChildCount(Object("~/Vr/Client/G")), 0u);
}

// The factory methods are all that the classes without methods of their own answer.
TEST_F(GlClientAddObject, TheClassTreeHasItsParentsAndFactoryMethods) {
  const struct {
    const char *name, *parent;
  } classes[] = {
      {"GlClientClass", "ClientClass"},           {"CameraGlClientClass", "PrsGlClientClass"},
      {"EarthSkyGlClientClass", "StaticMeshGlClientClass"}, {"BooleanInstanceGlClientClass", "MeshInstanceGlClientClass"},
      {"MeshResourceGlClientClass", "ObjectGlClientClass"}, {"BitmapGlClientClass", "PrsGlClientClass"},
      {"RadiosityOpionClass", "IspInterfaceClass"},  {"TexturesOptionsClass", "IspInterfaceClass"},
  };
  for (const auto &c : classes) {
    SCOPED_TRACE(c.name);
    OBJSYS_ClassRecord *record = ObjsysClass(c.name);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->parent, nullptr);
    EXPECT_STREQ(record->parent->name, c.parent);
  }
  EXPECT_EQ(ObjsysClass("RadiosityOpionClass")->methodCount, 3u);
  // The factory methods, the member messages, UpdateAllData, Startup, Cleanup, AddObject and
  // DelObject.
  EXPECT_EQ(ObjsysClass("MeshGlClientClass")->methodCount, 10u);
  EXPECT_EQ(ObjsysClass("GlClientClass")->methodCount, 4u);
  EXPECT_EQ(ObjsysClass("TexturesOptionsClass")->methodCount, 4u);
  // The factory methods at their levels, and the module's own methods of the two classes.
  const struct {
    const char *className, *method;
    uint32_t level;
  } methods[] = {
      {"RadiosityOpionClass", "Create", 0},  {"RadiosityOpionClass", "Remove", 0},
      {"RadiosityOpionClass", "MethodList", 1}, {"GlClientClass", "AddObject", 1},
      {"TexturesOptionsClass", "Startup", 0}, {"RadiosityOptionsClass", "Startup", 0},
  };
  for (const auto &m : methods) {
    OBJSYS_MethodPair *pair = nullptr;
    ASSERT_EQ(OBJSYS_GetMethod(ObjsysClass(m.className), m.method, &pair), 1u) << m.className << " " << m.method;
    EXPECT_EQ(pair->level, m.level) << m.className << " " << m.method;
  }
}

}  // namespace
}  // namespace scene_test
