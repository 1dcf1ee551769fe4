// Tests of the script scrambler's writer: image sizes, key forms, word independence, scrambled scripts read by Get, restarts, the wiped decode buffer, Encode's failures, and keys kept out of every report.
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <string>

#include "modules/isp/evaluate/string/string.h"
#include "modules/isp/pars/scramble.h"
#include "script_test.h"

namespace isp_eval {
namespace {

// Runs the Encode evaluator on files in the test's folder and compares what it writes with images
// that ISP_EncodeString builds in memory, then reads scrambled files back through Get. EncodeWith
// builds the call from nodes and Image supplies the expected bytes, so the evaluator and the
// library function are checked against each other. Successful paths must print nothing. Failing
// ones must give an exact report, keep the old target and hide the key. Take empties the captured
// output, so it has to follow the evaluation whose report is being compared.
class IspEncode : public IspScriptTest {
 public:
  // Evaluates Encode[source, target] or Encode[source, target, key] built from nodes, so that any
  // 32-bit key can be given as an Integer. The result flag.
  uint32_t EncodeWith(const std::string &source, const std::string &target, ISP_Expression *key = nullptr) {
    // The call takes over the key node and frees it with the other arguments, so a caller must
    // build a new key for each call.
    ISP_Expression *call = key ? Call(ISP_IdEncode, {Str(source.c_str()), Str(target.c_str()), key})
                               : Call(ISP_IdEncode, {Str(source.c_str()), Str(target.c_str())});
    const uint32_t ok = ISP_EvaluateDef(call, &global, 0);
    ISP_FreeExpressionDefine(call);
    return ok;
  }
  // The scrambled image of the text, as ISP_EncodeString gives it.
  static std::string Image(const std::string &text, uint32_t key) {
    uint8_t *image = nullptr;
    uint32_t size = 0;
    // EXPECT is used because ASSERT returns without a value, which does not compile in a function
    // that returns a string.
    EXPECT_EQ(ISP_EncodeString((const uint8_t *)text.data(), (uint32_t)text.size(), &image, &size, key), 1u);
    // The size is passed explicitly because scrambled bytes may include zeros, which would cut a C
    // string short.
    std::string bytes((const char *)image, size);
    MEM_FreeMem(&image);
    return bytes;
  }
};

// The closing line of a failed call's report. The text is the call in full form, and the two
// spaces after "at" and the one before the period are part of the comparison.
std::string ErrorAt(const std::string &text) { return "Error, User, Error at  " + text + " .\n"; }

TEST_F(IspEncode, ImagesAreTheMarkerAndWholeWords) {
  // The image is a 4-byte marker followed by the text rounded up to whole 4-byte words: 5 bytes
  // take two words, so 4 + 8 = 12, while 4 bytes fill one word exactly and give 8.
  const struct { uint32_t plain, scrambled; } sizes[] = {{0, 4}, {1, 8}, {3, 8}, {4, 8}, {5, 12}, {8, 12}};
  for (const auto &size : sizes) {
    const std::string plain(size.plain, 'a');
    EXPECT_EQ(Image(plain, 77).size(), size.scrambled) << size.plain;
    Write("plain.script", plain);
    ASSERT_EQ(EncodeWith("plain.script", "scrambled.script"), 1u);
    EXPECT_EQ(Read("scrambled.script"), Image(plain, ISP_DefaultScriptKey())) << size.plain;
  }
  const uint32_t marker = ISP_ScrambledFileMarker();
  // The marker is stored with its highest byte first. With no text there are no words to scramble,
  // so the key leaves no trace in the image.
  EXPECT_EQ(Image("", 1), std::string({(char)(marker >> 24), (char)(marker >> 16), (char)(marker >> 8), (char)marker}));
  EXPECT_EQ(Take(), "");
}

TEST_F(IspEncode, ATextKeyAndItsHashAsAnIntegerWriteTheSameFile) {
  Write("plain.script", "{1, \"two\"}");
  struct {
    const char *text;
  } texts[] = {{"secret"}, {""}, {"\xE9t\xE9"}};
  for (const auto &key : texts) {
    ASSERT_EQ(EncodeWith("plain.script", "by_text.script", Str(key.text)), 1u);
    // The cast keeps all 32 bits: a hash of 0x80000001 becomes the Integer -2147483647, which is
    // still the same key.
    ASSERT_EQ(EncodeWith("plain.script", "by_number.script", Int((int32_t)ISP_TextScriptKey(key.text))), 1u);
    EXPECT_EQ(Read("by_text.script"), Read("by_number.script")) << key.text;
  }
  // The empty text gives the hash's start value, whatever it is; no key the default key.
  ASSERT_EQ(EncodeWith("plain.script", "by_text.script", Str("")), 1u);
  EXPECT_EQ(Read("by_text.script"), Image("{1, \"two\"}", ISP_TextScriptKey("")));
  ASSERT_EQ(EncodeWith("plain.script", "default.script"), 1u);
  ASSERT_EQ(EncodeWith("plain.script", "by_number.script", Int((int32_t)ISP_DefaultScriptKey())), 1u);
  EXPECT_EQ(Read("default.script"), Read("by_number.script"));
  // At this point by_text.script holds the image for the empty text key. The equalities above
  // would also hold if keys were ignored; this inequality rules that out.
  EXPECT_NE(Read("default.script"), Read("by_text.script"));
  EXPECT_EQ(Take(), "");
}

TEST_F(IspEncode, OneChangedByteChangesOneWord) {
  const std::string a = "values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}";
  for (size_t changed = 0; changed < a.size(); changed++) {
    std::string b = a;
    // Flipping one bit guarantees that the byte differs, whatever character it was.
    b[changed] ^= 0x20;
    const std::string x = Image(a, 0x5EED), y = Image(b, 0x5EED);
    ASSERT_EQ(x.size(), y.size());
    // Integer division finds the word and the leading 4 skips the marker: byte 6 lies in word 1,
    // which starts at 4 + 4 = 8.
    const size_t word = 4 + changed / 4 * 4;
    EXPECT_EQ(x.substr(0, word), y.substr(0, word)) << changed;
    EXPECT_NE(x.substr(word, 4), y.substr(word, 4)) << changed;
    // For the last word the start equals the image's size, 44 for this 40-byte text; substr allows
    // that and gives an empty string.
    EXPECT_EQ(x.substr(word + 4), y.substr(word + 4)) << changed;
  }
}

TEST_F(IspEncode, GetReadsAScrambledScriptAsThePlainOne) {
  Write("plain.script", "x = 3; {x, \"three\"}");
  const Outcome plain = Eval("Get[\"plain.script\"]");
  // The plain result is pinned first, so the comparisons below cannot succeed by sharing one
  // failure.
  ASSERT_EQ(plain, (Outcome{1, "List[3,\"three\"]"}));
  ASSERT_EQ(Run("Encode[\"plain.script\", \"default.script\"]"), 1u);
  ASSERT_EQ(Run("Encode[\"plain.script\", \"text.script\", \"open sesame\"]"), 1u);
  ASSERT_EQ(Run("Encode[\"plain.script\", \"number.script\", 12345]"), 1u);
  // Dropping the top bit keeps the number within what a positive Integer can hold. The result may
  // differ from the text's real hash, so it gets a file of its own, written and read with the same
  // number.
  const std::string hash = std::to_string(ISP_TextScriptKey("open sesame") & 0x7FFFFFFFu);
  ASSERT_EQ(Run(("Encode[\"plain.script\", \"hash.script\", " + hash + "]").c_str()), 1u);
  // Kept in a variable because a Step stores only the character pointer, which must stay valid
  // until Steps has run.
  const std::string byHash = "Get[\"hash.script\", " + hash + "]";
  Steps({
      {"Get[\"default.script\"]", plain, ""},
      {"Get[\"text.script\", \"open sesame\"]", plain, ""},
      {"Get[\"number.script\", 12345]", plain, ""},
      {byHash.c_str(), plain, ""},
      // A plain file reads alike whatever the key.
      {"Get[\"plain.script\", \"any\"]", plain, ""},
      {"Get[\"plain.script\", 99]", plain, ""},
  });
  // The empty source gives the marker alone, which reads as Null.
  Write("empty.script", "");
  ASSERT_EQ(Run("Encode[\"empty.script\", \"empty_scrambled.script\"]"), 1u);
  EXPECT_EQ(Read("empty_scrambled.script").size(), 4u);
  EXPECT_EQ(Eval("Get[\"empty_scrambled.script\"]"), (Outcome{1, "Null"}));
  // Another key gives other bytes: the script does not come back.
  for (const char *wrong :
       {"Get[\"text.script\", \"open sesame!\"]", "Get[\"default.script\", 1]", "Get[\"number.script\"]"}) {
    EXPECT_NE(Eval(wrong).text, plain.text) << wrong;
  }
  // What a wrongly unscrambled text prints is not fixed, so it is dropped unchecked.
  Take();
}

TEST_F(IspEncode, ScrambledFilesReadInLaterRunsAndAfterARestart) {
  // Files scrambled once, with the material the program keeps, read in every run.
  const std::string byDefault = "Get[" + Quote(Fixture("get/default_key.script")) + "]";
  const std::string byText = "Get[" + Quote(Fixture("get/text_key.script")) + ", \"fixture key\"]";
  // A change made alike to scrambling and unscrambling would pass each round trip in this suite;
  // only files stored beforehand reveal it.
  EXPECT_EQ(Eval(byDefault.c_str()), (Outcome{1, "List[7,\"read with the default key\"]"}));
  EXPECT_EQ(Eval(byText.c_str()), (Outcome{1, "List[\"read with a text key\",2]"}));
  // A file scrambled before the language restarts reads after it.
  Write("plain.script", "{\"before\", 1}");
  ASSERT_EQ(Run("Encode[\"plain.script\", \"default.script\"]"), 1u);
  ASSERT_EQ(Run("Encode[\"plain.script\", \"text.script\", \"k\"]"), 1u);
  ISP_ParsCleanup();
  ASSERT_EQ(ISP_ParsStartup(), 1u);
  // The scrambler is prepared again after the parser has started. The parser is left running, as
  // the fixture's TearDown cleans it up.
  ASSERT_EQ(ISP_PrepareScrambler(), 1u);
  EXPECT_EQ(Eval("Get[\"default.script\"]"), (Outcome{1, "List[\"before\",1]"}));
  EXPECT_EQ(Eval("Get[\"text.script\", \"k\"]"), (Outcome{1, "List[\"before\",1]"}));
  EXPECT_EQ(Eval(byDefault.c_str()), (Outcome{1, "List[7,\"read with the default key\"]"}));
  EXPECT_EQ(Take(), "");
}

#if defined(__SANITIZE_ADDRESS__)
// The runtime calls the second hook before it releases a block, so the contents can still be read
// there. The hook gets only a pointer, hence the size query below.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t),
                                                         void (*)(const volatile void *));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void *);

// While watching, every block that is freed is searched for the token before it goes.
std::atomic<bool> Watching{false};
// Counts blocks, not occurrences, and is atomic because any thread may free memory.
std::atomic<uint32_t> FreedWithToken{0};
const char Token[] = "PlainTextThatMustNotLinger";
void OnMalloc(const volatile void *, size_t) {}
void OnFree(const volatile void *block) {
  // This runs inside free, so the hook itself neither allocates nor frees.
  if (!Watching.load(std::memory_order_relaxed) || !block) return;
  const size_t size = __sanitizer_get_allocated_size(block);
  // memmem takes lengths, so zero bytes in the block do not stop the search; the token's own
  // terminator is left out.
  if (memmem(const_cast<const void *>(block), size, Token, sizeof(Token) - 1)) FreedWithToken++;
}
#endif

TEST_F(IspEncode, TheUnscrambledTextIsWipedBeforeItsBufferGoes) {
#if defined(__SANITIZE_ADDRESS__)
  // Static, so that repeating the test in one process does not install the hooks again.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  ASSERT_TRUE(installed);
  const std::string text = std::string("s = \"") + Token + "\"; s";
  Write("secret.script", Image(text, 4242));
  Write("plain.script", text);
  // A plain file's buffers hold nothing that was not on the disk; they show that the watch works.
  ISP_Expression *result = nullptr;
  Watching = true;
  ASSERT_EQ(ISP_FileToExpression("plain.script", &result, 0), 1u);
  Watching = false;
  // The expression rightly holds the token, so it is freed only once watching is off.
  ISP_FreeExpressionDefine(result);
  // The exchange also resets the count for the scrambled file.
  EXPECT_GE(FreedWithToken.exchange(0), 1u);
  // The scrambled file's buffers: the file's bytes, and the unscrambled text, wiped first.
  Watching = true;
  ASSERT_EQ(ISP_FileToExpression("secret.script", &result, 4242), 1u);
  Watching = false;
  EXPECT_EQ(FreedWithToken.load(), 0u);
  // Proves that the text was really unscrambled; a failed read would also have left the count at
  // zero.
  EXPECT_EQ(TextOf(result), "CompoundExpression[Set[s,\"" + std::string(Token) + "\"],s]");
  EXPECT_EQ(Eval("Get[\"secret.script\", 4242]"), (Outcome{1, "\"" + std::string(Token) + "\""}));
  EXPECT_EQ(Take(), "");
#else
  GTEST_SKIP() << "the freed blocks are watched through the address sanitizer";
#endif
}

TEST_F(IspEncode, FailuresAreReportedAndLeaveTheTargetAsItWas) {
  Write("plain.script", "1");
  Write("target.script", "old");
  std::filesystem::create_directory("folder");
  const std::string wrongCount = "Error, User, Encode, Wrong number of arguments. (2 expected)\n";
  Steps({
      {"Encode[]", {0, "Encode[]"}, wrongCount + ErrorAt("Encode[]")},
      {"Encode[1, \"t\"]",
       {0, "Encode[1,\"t\"]"},
       "Error, User, Encode, String expected.\n" + ErrorAt("Encode[1,\"t\"]")},
      {"Encode[\"plain.script\"]", {0, "Encode[\"plain.script\"]"}, wrongCount + ErrorAt("Encode[\"plain.script\"]")},
      {"Encode[\"plain.script\", 2]",
       {0, "Encode[\"plain.script\",2]"},
       "Error, User, Encode, String expected.\n" + ErrorAt("Encode[\"plain.script\",2]")},
      {"Encode[\"plain.script\", \"target.script\", 1.5]",
       {0, "Encode[\"plain.script\",\"target.script\",<key>]"},
       "Error, User, Encode, Integer expected.\n" + ErrorAt("Encode[\"plain.script\",\"target.script\",<key>]")},
      // A source that cannot be read, or a target that cannot be written, fails the call.
      {"Encode[\"missing.script\", \"target.script\"]",
       {0, "Encode[\"missing.script\",\"target.script\"]"},
       "Error, User, Failed to open file \"missing.script\".\n" +
           ErrorAt("Encode[\"missing.script\",\"target.script\"]")},
      {"Encode[\"folder\", \"target.script\"]",
       {0, "Encode[\"folder\",\"target.script\"]"},
       "Error, User, Failed to open file \"folder\".\n" + ErrorAt("Encode[\"folder\",\"target.script\"]")},
      {"Encode[\"plain.script\", \"nowhere/target.script\"]",
       {0, "Encode[\"plain.script\",\"nowhere/target.script\"]"},
       "Error, User, Failed to open file \"nowhere/target.script\".\n" +
           ErrorAt("Encode[\"plain.script\",\"nowhere/target.script\"]")},
      {"Encode[\"plain.script\", \"folder\"]",
       {0, "Encode[\"plain.script\",\"folder\"]"},
       "Error, User, Failed to write file \"folder\".\n" + ErrorAt("Encode[\"plain.script\",\"folder\"]")},
  });
  // Several of the failed calls named this target, and none may have touched it.
  EXPECT_EQ(Read("target.script"), "old");
  // The full listing would also show a partly written or temporary file left behind.
  EXPECT_EQ(Files(), (std::vector<std::string>{"folder", "plain.script", "target.script"}));
}

TEST_F(IspEncode, AWriteThatFailsHalfwayLeavesTheOldFile) {
  // Writes beyond a size limit fail as on a full disk.
  Write("plain.script", std::string(4000, ' ') + "1");
  Write("target.script", "old");
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // By default this signal ends the process; when it is ignored, the write returns an error
  // instead.
  void (*signal_before)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = before;
  // The source has 4001 bytes, so its image needs 4 + 4004 = 4008 and crosses the limit. Only the
  // soft limit is lowered, because an unprivileged process cannot raise a lowered hard limit
  // again.
  limited.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const Outcome outcome = Eval("Encode[\"plain.script\", \"target.script\"]");
  // The limit applies to the whole process, so it is lifted before any check can fail or return
  // early.
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, signal_before);
  EXPECT_EQ(outcome, (Outcome{0, "Encode[\"plain.script\",\"target.script\"]"}));
  EXPECT_EQ(Take(), "Error, User, Failed to write file \"target.script\".\n" +
                        ErrorAt("Encode[\"plain.script\",\"target.script\"]"));
  EXPECT_EQ(Read("target.script"), "old");
  EXPECT_EQ(Files(), (std::vector<std::string>{"plain.script", "target.script"}));
}

TEST_F(IspEncode, AKeyNeverShowsInAReportOrInTheCallLeftInPlace) {
  Write("plain.script", "1");
  // The keys are a text, a symbol of the wrong type and an Integer; the failures come from the
  // file, the key or another argument, and once from inside another call.
  const char *calls[] = {
      "Get[\"missing.script\", \"TopSecret\"]",
      "Get[\"plain.script\", TopSecret]",
      "Get[5, \"TopSecret\"]",
      "Encode[\"missing.script\", \"t.script\", \"TopSecret\"]",
      "Encode[\"plain.script\", \"t.script\", TopSecret]",
      "Encode[\"plain.script\", 5, \"TopSecret\"]",
      "f[Get[\"missing.script\", 20250101]]",
  };
  for (const char *call : calls) {
    const Outcome o = Eval(call);
    const std::string printed = Take();
    EXPECT_EQ(o.ok, 0u) << call;
    EXPECT_EQ(o.text.find("TopSecret"), std::string::npos) << o.text;
    EXPECT_EQ(printed.find("TopSecret"), std::string::npos) << printed;
    EXPECT_EQ(o.text.find("20250101"), std::string::npos) << o.text;
    EXPECT_EQ(printed.find("20250101"), std::string::npos) << printed;
    // The placeholder must be present, so an empty text or a dropped argument does not pass for a
    // hidden key.
    EXPECT_NE(o.text.find("<key>"), std::string::npos) << o.text;
    EXPECT_NE(printed.find("<key>"), std::string::npos) << printed;
  }
}

}  // namespace
}  // namespace isp_eval
