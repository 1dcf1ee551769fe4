// Tests of Save and Load: a two-level tree saved with byte-exact scripts and loaded back under another object, non-script children left out, names with quotes and percent signs written as literals, names that are no directory refused, failed saves reported with the old files kept, and the working directory untouched.
#include <filesystem>
#include <string>

#include "modules/objsys/handle/handle.h"
#include "modules/objsys/path/path.h"
#include "script_test.h"

namespace isp_eval {
namespace {

const char QuotedName[] = "q\"%s";

class IspTrees : public IspScriptTest {
 protected:
  void SetUp() override {
    IspScriptTest::SetUp();
    // O: A (with A1), B of a class that is no script class, and one named with a quote and a
    // percent sign.
    ASSERT_EQ(ObjsysAddClass("PlainClass", "BaseClass", {{"Remove", BaseClass_Remove, OBJSYS_LevelSystem}}), 1u);
    a = Add(object, "A", "IspClass");
    a1 = Add(a, "A1", "IspClass");
    Add(object, "B", "PlainClass");
    quoted = Add(object, QuotedName, "IspClass");
    target = AddContext("P");
    Define(object, "x", "5");
    Define(a, "y", "\"text with \\\" and %d\"");
    Define(a1, "z", "{1.5, f[g]}");
    Define(quoted, "w", "0.1");
    std::filesystem::create_directory("out");
    capture.clear();
  }
  OBJSYS_ObjectIdClass Add(const OBJSYS_ObjectIdClass &parent, const char *name, const char *className) {
    const std::string line = std::string(name) + " " + className;
    EXPECT_EQ(ObjsysCall(OBJSYS_LookupObjectHandle(parent.handle), "AddObject", line.c_str()), 1u) << name;
    return Find(parent, name);
  }
  static OBJSYS_ObjectIdClass Find(OBJSYS_ObjectIdClass parent, const char *path) {
    OBJSYS_ObjectIdClass id = OBJSYS_ClearObjectId();
    OBJSYS_GetObjectByPath(&parent, path, &id);
    return id;
  }
  // name = value in the context's own store.
  void Define(const OBJSYS_ObjectIdClass &context, const char *name, const char *value) {
    ISP_ContextData *data = Data(context);
    ISP_EnterContext(data, "test");
    EXPECT_EQ(ISP_AddDefinition(data, name, (uint32_t)std::strlen(name) + 1, Parse(value)), 1u);
    ISP_LeaveContext(data, "test");
  }
  Outcome In(const OBJSYS_ObjectIdClass &context, const char *text) { return Eval(text, context); }

  OBJSYS_ObjectIdClass a{}, a1{}, quoted{}, target{};
};

TEST_F(IspTrees, ATreeIsSavedWithItsScriptChildrenAsByteExactScripts) {
  EXPECT_EQ(In(object, "Save[\"out\"]"), (Outcome{1, "Null"}));
  EXPECT_EQ(Take(), "");
  const std::string fixture = Fixture("save/O");
  for (const char *file : {"object.script", "state.script", "A/object.script", "A/state.script", "A/A1/object.script",
                           "A/A1/state.script"})
    EXPECT_EQ(Read("out/O/" + std::string(file)), Read(fixture + "/" + file)) << file;
  // The quoted name is a directory of that name; the object of another class has none.
  const std::string q = "out/O/" + std::string(QuotedName);
  EXPECT_EQ(Read(q + "/object.script"), "CallMethod[This, \"AddObject\", \"q\\\"%s IspClass\"];");
  EXPECT_EQ(Files("out/O"), (std::vector<std::string>{"A", "data.script", "object.script", "q\"%s", "state.script"}));
  // data.script is Put of the tree form of Info[]: the object's definitions, SourceFile among
  // them, ending in one zero byte.
  const std::string data = Read("out/O/A/data.script");
  EXPECT_NE(data.find("SourceFile"), std::string::npos) << data;
  EXPECT_NE(data.find(Quote(startDirectory + "/out/O/A/data.script")), std::string::npos) << data;
  EXPECT_NE(data.find("\"text with \\\" and %d\""), std::string::npos) << data;
  EXPECT_EQ(data.back(), '\0');
  // Save without a directory writes below the current one; saving again overwrites the files.
  EXPECT_EQ(In(a1, "Save[]"), (Outcome{1, "Null"}));
  EXPECT_EQ(In(a1, "Save[]"), (Outcome{1, "Null"}));
  EXPECT_EQ(Read("A1/object.script"), Read(fixture + "/A/A1/object.script"));
  // Inside a script file, below the file's own directory.
  std::filesystem::create_directory("sub");
  Write("sub/save.script", "Save[]");
  EXPECT_EQ(In(a1, "Get[\"sub/save.script\"]"), (Outcome{1, "Null"}));
  EXPECT_EQ(Read("sub/A1/object.script"), Read(fixture + "/A/A1/object.script"));
  EXPECT_EQ(Take(), "");
}

TEST_F(IspTrees, ASavedTreeLoadsBackUnderAnotherObjectAndSavesTheSameScripts) {
  // A name written to close the literal and run a call of its own is only a name.
  const char *const planted = "i\"];Put[1,\"pwned\"];x[\"";
  const OBJSYS_ObjectIdClass plant = Add(a1, planted, "IspClass");
  ASSERT_TRUE(OBJSYS_IsObjectIdValid(plant));
  Define(plant, "v", "7");
  ASSERT_EQ(In(object, "Save[\"out\"]"), (Outcome{1, "Null"}));
  EXPECT_EQ(In(target, "Load[\"out/O\"]"), (Outcome{1, "Null"}));
  EXPECT_EQ(Take(), "");
  // Every script object is back with its data; the object of another class is not.
  const OBJSYS_ObjectIdClass o2 = Find(target, "O"), a2 = Find(target, "O/A"), a12 = Find(target, "O/A/A1");
  const OBJSYS_ObjectIdClass q2 = Find(target, (std::string("O/") + QuotedName).c_str());
  ASSERT_TRUE(OBJSYS_IsObjectIdValid(o2) && OBJSYS_IsObjectIdValid(a2) && OBJSYS_IsObjectIdValid(a12) &&
              OBJSYS_IsObjectIdValid(q2));
  EXPECT_FALSE(OBJSYS_IsObjectIdValid(Find(target, "O/B")));
  EXPECT_EQ(Stored(o2, "x"), "5");
  EXPECT_EQ(Stored(a2, "y"), "\"text with \\\" and %d\"");
  EXPECT_EQ(Stored(a12, "z"), "List[1.500000,f[g]]");
  EXPECT_EQ(Stored(q2, "w"), "0.100000");
  EXPECT_EQ(Stored(a2, "SourceFile"), Quote(startDirectory + "/out/O/A/data.script"));
  const OBJSYS_ObjectIdClass plant2 = Find(a12, planted);
  ASSERT_TRUE(OBJSYS_IsObjectIdValid(plant2));
  EXPECT_EQ(Stored(plant2, "v"), "7");
  for (const auto &entry : std::filesystem::recursive_directory_iterator("."))
    EXPECT_NE(entry.path().filename().string(), "pwned") << entry.path();
  // The copy saves to the same scripts, byte for byte.
  std::filesystem::create_directory("again");
  ASSERT_EQ(In(o2, "Save[\"again\"]"), (Outcome{1, "Null"}));
  for (const char *file : {"object.script", "state.script", "A/object.script", "A/A1/state.script"})
    EXPECT_EQ(Read("again/O/" + std::string(file)), Read("out/O/" + std::string(file))) << file;
  // A directory without the scripts: the reads are reported, Load still gives Null.
  EXPECT_EQ(In(target, "Load[\"nothing\"]").ok, 1u);
  EXPECT_NE(Take().find("Failed to change to directory"), std::string::npos);
}

TEST_F(IspTrees, ArgumentsAndNamesThatAreNoDirectoryAreRefused) {
  Steps(
      {
          {"Save[1]",
           {0, "Save[1]"},
           "Error, User, Save, Directory name string expected as first argument.\nError, User, Error at  Save[1] .\n"},
          {"Save[\"missing\"]",
           {0, "Save[\"missing\"]"},
           "Error, User, Save, There is no directory \"missing\".\nError, User, Error at  Save[\"missing\"] .\n"},
          {"Load[]",
           {0, "Load[]"},
           "Error, User, Load, Wrong number of arguments. (1 expected)\nError, User, Error at  Load[] .\n"},
          {"Load[2]",
           {0, "Load[2]"},
           "Error, User, Load, Directory name string expected as first argument.\nError, User, Error at  Load[2] .\n"},
      },
      &object);
  // An object named ".." would be written above its parent's directory: it is refused, and its
  // siblings are saved all the same.
  OBJSYS_ObjectRecord *record = OBJSYS_LookupObjectHandle(quoted.handle);
  char *name = record->name;
  record->name = STR_StringDup("..");
  EXPECT_EQ(In(object, "Save[\"out\"]"), (Outcome{1, "Null"}));
  EXPECT_EQ(Take(), "Error, User, Save, The object name \"..\" is no single directory name.\n");
  EXPECT_EQ(Files("out/O"), (std::vector<std::string>{"A", "data.script", "object.script", "state.script"}));
  EXPECT_EQ(Read("out/O/object.script").find(".."), std::string::npos);
  EXPECT_EQ(In(quoted, "Save[\"out\"]"), (Outcome{0, "Save[\"out\"]"}));
  Take();
  MEM_FreeMem(&record->name);
  record->name = name;
  EXPECT_EQ(Files("out"), (std::vector<std::string>{"O"}));
}

TEST_F(IspTrees, AFailedSaveIsAFailureAndKeepsTheOldFiles) {
  // The object's directory cannot be made: a file stands in its place.
  std::filesystem::create_directory("file");
  Write("file/O", "in the way");
  EXPECT_EQ(In(object, "Save[\"file\"]"), (Outcome{0, "Save[\"file\"]"}));
  EXPECT_NE(Take().find("Save, Failed to create directory"), std::string::npos);
  // data.script cannot be replaced: the save fails before either script is touched.
  ASSERT_EQ(In(object, "Save[\"out\"]"), (Outcome{1, "Null"}));
  const std::string oldObject = Read("out/O/object.script"), oldState = Read("out/O/state.script");
  Define(object, "later", "1");
  std::filesystem::remove("out/O/data.script");
  std::filesystem::create_directory("out/O/data.script");
  EXPECT_EQ(In(object, "Save[\"out\"]"), (Outcome{0, "Save[\"out\"]"}));
  EXPECT_NE(Take().find("Put, Failed to write"), std::string::npos);
  EXPECT_EQ(Read("out/O/object.script"), oldObject);
  EXPECT_EQ(Read("out/O/state.script"), oldState);
  EXPECT_EQ(Files("out/O"), (std::vector<std::string>{"A", "data.script", "object.script", "q\"%s", "state.script"}));
}

}  // namespace
}  // namespace isp_eval
