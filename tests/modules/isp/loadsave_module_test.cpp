// Save and Load in the running language module: a tree of IspClass objects saved below a working directory whose name holds quotes and a semicolon, and loaded back under another object through command lines.
#include "module_test.h"

namespace {

using namespace isp_module;

class IspTreeModule : public IspModuleTest {};

TEST_F(IspTreeModule, ATreeSavedAndLoadedThroughCommandLinesComesBackWithItsData) {
  ASSERT_EQ(Shell("~/AddObject T IspClass; ~/T/AddObject U IspClass; ~/AddObject P IspClass;"), 1u);
  EXPECT_EQ(Eval("Local[x = 1]; Local[SourceFile = 0]; Save[]", Id("~/T")), "Null");
  EXPECT_EQ(Eval("Local[y = {2, \"two\"}]; y", Id("~/T/U")), "List[2,\"two\"]");
  // Saving again writes U's data too, below the working directory, which stays where it was.
  EXPECT_EQ(Eval("Save[Directory[]]", Id("~/T")), "Null");
  EXPECT_EQ(std::filesystem::current_path(), dir);
  EXPECT_EQ(Eval("Load[\"T\"]", Id("~/P")), "Null");
  EXPECT_EQ(capture.text().find("Error"), std::string::npos) << capture.text();
  EXPECT_EQ(Eval("x", Id("~/P/T")), "1");
  EXPECT_EQ(Eval("Local[y]", Id("~/P/T/U")), "List[2,\"two\"]");
  // The path with its quotes came back as the text it is; nothing in it ran.
  const std::string source = (dir / "T" / "U" / "data.script").string();
  OBJSYS_ObjectIdClass loaded = Id("~/P/T/U");
  ISP_Expression *value = ISP_EvaluateString("Local[SourceFile]", &loaded);
  ASSERT_NE(value, nullptr);
  EXPECT_TRUE(ISP_HasHeadId(value, ISP_IdString) && source == value->Data) << value->Data;
  ISP_FreeExpressionDefine(value);
  EXPECT_EQ(Global("Injected"), "Injected");
  ASSERT_EQ(Shell("~/DelObject P; ~/DelObject T;"), 1u);
}

}  // namespace
