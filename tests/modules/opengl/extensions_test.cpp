// The extension entry points: the whole-name test of extension lists, the availability report
// over a table of loaded and missing pointers, the error report over a recorded error queue and
// a real one, the implementation report's extension list, and loading on llvmpipe.
#include <dlfcn.h>

#include <cstring>
#include <deque>
#include <string>

#include "display_test.h"
#include "modules/opengl/extensions.h"

namespace {
// Errors that glGetError gives before it asks the driver.
std::deque<GLenum> queuedErrors;
}  // namespace

// The program's glGetError, which the module's calls reach: the queued errors first, then the
// driver's.
extern "C" GLenum glGetError(void) {
  // Each call hands out one error and removes it, as OpenGL's own call does, so a loop that reads
  // until GL_NO_ERROR drains the queue and then goes on to the driver's errors.
  if (!queuedErrors.empty()) {
    const GLenum error = queuedErrors.front();
    queuedErrors.pop_front();
    return error;
  }
  // This definition hides the library's function of the same name, so RTLD_NEXT looks for the next
  // one in search order; a plain call here would recurse. The static keeps the lookup to one. When
  // nothing is found the answer is GL_NO_ERROR, which lets draining loops end.
  static const auto driver = reinterpret_cast<GLenum (*)(void)>(dlsym(RTLD_NEXT, "glGetError"));
  return driver ? driver() : GL_NO_ERROR;
}

namespace display_test {
namespace {

TEST(ExtensionList, NamesMatchOnlyAsWholeWords) {
  // The shorter "GL_NV_vertex_array_range" occurs here only as the start of a longer name, so a
  // plain substring search would wrongly find it. The closing blank ends the last name; the "GL_A
  // GL_B" list below ends its last name with the terminator instead.
  const char *list = "GL_EXT_texture3D GL_NV_vertex_array_range2 GL_ARB_multitexture ";
  const struct {
    const char *name;
    uint32_t found;
  } cases[] = {
      {"GL_EXT_texture", 0},
      {"GL_EXT_texture3D", 1},
      {"GL_NV_vertex_array_range", 0},
      {"GL_NV_vertex_array_range2", 1},
      {"GL_ARB_multitexture", 1},
      {"GL_ARB", 0},
      {"multitexture", 0},
      {"", 0},
      {"GL_EXT_texture3D GL_NV", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(GFX_ExtensionListHas(list, c.name), c.found) << c.name;
  EXPECT_EQ(GFX_ExtensionListHas("  GL_A  GL_B", "GL_B"), 1u);
  EXPECT_EQ(GFX_ExtensionListHas("", "GL_A"), 0u);
  EXPECT_EQ(GFX_ExtensionListHas(nullptr, "GL_A"), 0u);
}

// The position of a name is also its slot in the pointer table. Since 0 is a real slot, an unknown
// name is recorded as a failure and not left to the return value.
uint32_t Index(const char *name) {
  for (uint32_t i = 0; i < GFX_ExtensionCount; i++)
    if (std::strcmp(GFX_ExtensionNames[i], name) == 0) return i;
  ADD_FAILURE() << name;
  return 0;
}

// The expected lines for names first to first + count - 1. Skipping drops a line without extending
// the range: 34 names with one skipped give 33 lines. The default skip value matches no index.
std::string Lines(uint32_t first, uint32_t count, uint32_t skip = ~0u) {
  std::string text;
  for (uint32_t i = first; i < first + count; i++)
    if (i != skip) text += std::string("Info: \"") + GFX_ExtensionNames[i] + "\" available\n";
  return text;
}

TEST(ExtensionReport, ListsTheLoadedEntryPointsAndSumsUpOnlyWholeExtensions) {
  // The cases below write the table as an array of pointers, slot i belonging to name i, so the
  // counts must agree before anything is indexed.
  ASSERT_EQ(GFX_ExtensionCount, sizeof(GFX_ExtensionTable) / sizeof(void *));
  EXPECT_STREQ(GFX_ExtensionNames[0], "glMultiTexCoord1sARB");
  EXPECT_STREQ(GFX_ExtensionNames[32], "glActiveTextureARB");
  EXPECT_STREQ(GFX_ExtensionNames[61], "glDrawRangeElements");
  const std::string pointParameters = Lines(41, 2) + "Info: Point Parameter Extension (suffix: \"EXT\") available\n\n";
  // Slots 34 to 40, 54 and those from 57 on are filled too in this case, yet no line is expected
  // for them.
  const std::string everything = Lines(0, 34) + "Info: Multitexture Extension (suffix: \"ARB\") available\n\n" +
                                 pointParameters + Lines(43, 9) +
                                 "Info: Vertex Array Extension (suffix: \"EXT\") available\n\n" + Lines(52, 2) +
                                 "Info: Compiled Vertex Array Extension (suffix: \"EXT\") available\n\n" +
                                 Lines(55, 2) + "Info: Cull Vertex Extension (suffix: \"EXT\") available\n\n";
  const uint32_t clientActive = Index("glClientActiveTextureARB"), lock = Index("glLockArraysEXT");
  struct Case {
    const char *name;
    // The byte repeated through the whole table: 0 leaves every pointer null, 1 makes every
    // pointer non-null but not callable.
    uint8_t fill;
    std::initializer_list<uint32_t> missing, loaded;
    std::string printed;
  } cases[] = {
      {"nothing loaded", 0, {}, {}, ""},
      {"point parameters only", 0, {}, {41, 42}, pointParameters},
      {"everything", 1, {}, {}, everything},
      {"33 of 34 multitexture entry points",
       1,
       {clientActive},
       {},
       Lines(0, 34, clientActive) + everything.substr(everything.find("Info: \"glPointParameterfEXT\""))},
      {"one compiled-array entry point", 0, {}, {lock}, Lines(lock, 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The table is global and is about to hold pointers that must not be called, so each case puts
    // the old contents back. The check in between is an EXPECT, which does not leave the loop
    // early.
    const GFX_ExtensionTable saved = GFX_Extensions;
    std::memset(&GFX_Extensions, c.fill, sizeof GFX_Extensions);
    void **slots = reinterpret_cast<void **>(&GFX_Extensions);
    // The exceptions come after the fill, which would overwrite them. A loaded slot gets its own
    // address, simply as a non-null value.
    for (uint32_t i : c.missing) slots[i] = nullptr;
    for (uint32_t i : c.loaded) slots[i] = &slots[i];
    PrintCapture capture;
    GFX_ExtensionReport();
    EXPECT_EQ(capture.text(), c.printed);
    GFX_Extensions = saved;
  }
}

TEST(ErrorReport, OneMessagePerPendingErrorOldestFirst) {
  PrintCapture capture;
  queuedErrors = {GL_INVALID_ENUM, GL_INVALID_VALUE, 0x1234};
  EXPECT_EQ(GFX_ErrorReport("Caller"), 1u);
  EXPECT_EQ(capture.text(),
            "Error, Administrator, Caller, OpenGL, invalid enumerant\n"
            "Error, Administrator, Caller, OpenGL, invalid value\n"
            "Error, Administrator, Caller, OpenGL, unknown error 0x1234\n");
  capture.clear();
  // The first report emptied the queue. The result is 1 again, so it does not tell whether there
  // were errors.
  EXPECT_EQ(GFX_ErrorReport("Caller"), 1u);
  EXPECT_EQ(capture.text(), "") << "an empty queue reports nothing";
}

TEST(ImplementationReport, TheExtensionListHasOneNamePerLine) {
  // Each blank becomes a line break and a new indent, so the blank after "GL_B" leaves a last line
  // of two spaces. Null and empty strings both print the placeholder.
  const struct {
    const char *extensions;
    const char *list;
  } cases[] = {
      {"", "  <none>  \n"},
      {"GL_A GL_B ", "  GL_A\n  GL_B\n  \n"},
      {nullptr, "  <none>  \n"},
  };
  for (const auto &c : cases) {
    PrintCapture capture;
    GFX_PrintImplementation("Vendor", "Renderer", "1.1", c.extensions);
    EXPECT_EQ(capture.text(), std::string("\nOpenGL:\n Vendor: Vendor\n Renderer: Renderer\n Version: 1.1\n"
                                          " Extensions:\n") +
                                  c.list);
  }
}

TEST_F(DisplayTest, EntryPointsAndExtensionsOfTheSoftwareRenderer) {
  ASSERT_TRUE(Open()) << capture.text();
  // Open clears the capture first, so this text was printed while the window opened.
  EXPECT_TRUE(capture.contains(" Renderer: llvmpipe")) << capture.text();
  EXPECT_TRUE(capture.contains("\n  GL_ARB_multitexture\n")) << capture.text();
  EXPECT_EQ(GFX_LoadExtensions(), 1u);
  EXPECT_NE(GFX_Extensions.glActiveTextureARB, nullptr);
  EXPECT_NE(GFX_Extensions.glDrawRangeElements, nullptr);
  // Loading answered 1 although this pointer stayed null: one absent entry point does not fail the
  // load.
  EXPECT_EQ(GFX_Extensions.wglAllocateMemoryNV, nullptr);
  EXPECT_EQ(GFX_IsExtensionSupported("GL_ARB_multitexture"), 1u);
  EXPECT_EQ(GFX_IsExtensionSupported("GL_EXT_compiled_vertex_array"), 1u);
  EXPECT_EQ(GFX_IsExtensionSupported("GL_NV_vertex_array_range"), 0u);
  EXPECT_EQ(GFX_IsExtensionSupported(""), 0u);
  // A real error of the driver, reported once.
  capture.clear();
  // No such capability exists, so the driver records GL_INVALID_ENUM. The test's own queue is
  // empty here, and the report reaches the driver's error.
  glEnable(0xFFFF);
  EXPECT_EQ(GFX_ErrorReport("EntryPoints"), 1u);
  EXPECT_EQ(capture.text(), "Error, Administrator, EntryPoints, OpenGL, invalid enumerant\n");
  // Without a current context there is no extension string.
  ASSERT_EQ(GFX_RestoreGfxMode(), 1u);
  EXPECT_EQ(GFX_IsExtensionSupported("GL_ARB_multitexture"), 0u);
  // Entry points loaded for the closed context must not remain in the global table for later tests
  // in the same process.
  std::memset(&GFX_Extensions, 0, sizeof GFX_Extensions);
}

}  // namespace
}  // namespace display_test
