// The argument splitter and the "Print" replies to a method's caller.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modules/objsys/reply/reply.h"
#include "support/capture.h"

namespace {

// The words point into the array's own text buffer, which ends with this function, so they are
// copied into strings. The range checks confirm that no word points back into the source text.
std::vector<std::string> Split(const std::string &text) {
  OBJSYS_StringArray array;
  EXPECT_EQ(OBJSYS_CreateStringArray(text.c_str(), &array), 1u);
  std::vector<std::string> words;
  for (uint32_t i = 0; i < array.count; ++i) {
    EXPECT_GE(array.words[i], array.text);
    EXPECT_LT(array.words[i], array.text + sizeof(array.text));
    words.emplace_back(array.words[i]);
  }
  return words;
}

// What the installed sender saw of each reply.
struct SentReply {
  // The sender copies target and bytes during the call, so the tests do not depend on how long the
  // original block lives.
  OBJSYS_ObjectIdClass target;
  OBJSYS_ObjectRecord *source;
  std::vector<uint8_t> bytes;
};
// RecordReply has no parameter for test context, so it reports through these two globals. SetUp
// resets them to keep tests independent.
std::vector<SentReply> sent;
uint32_t senderResult = 1;

uint32_t RecordReply(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectRecord *source, OBJSYS_MethodBlock *block) {
  const uint8_t *b = reinterpret_cast<const uint8_t *>(block);
  // The stored length covers the payload alone, so the header size is added: "line\n" with its
  // zero gives 23 + 6 = 29 bytes.
  sent.push_back({*target, source, std::vector<uint8_t>(b, b + OBJSYS_BlockHeaderSize + block->length)});
  return senderResult;
}

// Puts the recording sender in place before each test and restores the earlier one afterwards,
// even when a test has replaced it with null.
class Replies : public ::testing::Test {
 protected:
  void SetUp() override {
    sent.clear();
    senderResult = 1;
    previous_ = OBJSYS_SetReplySender(&RecordReply);
  }
  void TearDown() override { OBJSYS_SetReplySender(previous_); }

  // The reference points into the reply's bytes, so it is good only until sent is cleared or
  // grows.
  static const OBJSYS_MethodBlock &Header(const SentReply &r) {
    return *reinterpret_cast<const OBJSYS_MethodBlock *>(r.bytes.data());
  }
  static std::string Text(const SentReply &r) {
    return std::string(reinterpret_cast<const char *>(r.bytes.data()) + OBJSYS_BlockHeaderSize);
  }

  // Driver and handle are both non-zero, which makes this a valid caller; otherwise replies would
  // be dropped without reaching the sender.
  OBJSYS_ObjectIdClass caller_ = OBJSYS_InitObjectIdParts(0xFFFF, 0, 0, 0x00100001);
  // These are addresses of plain ints, used as identities to compare and pass on.
  OBJSYS_ObjectRecord *self_ = reinterpret_cast<OBJSYS_ObjectRecord *>(&selfRecord_);
  OBJSYS_ClassRecord *class_ = reinterpret_cast<OBJSYS_ClassRecord *>(&classRecord_);
  int selfRecord_ = 0, classRecord_ = 0;
  OBJSYS_ReplySender previous_ = nullptr;
};

}  // namespace

// Spaces separate words, tabs do not. A quote opens a quoted word only at a word's start, and its
// closing quote ends the word, so "ab"c gives two. A backslash takes the next character literally
// and vanishes at the end of the text. An unclosed quote runs to the end, and a quote with nothing
// after it still yields an empty word.
TEST(StringArray, SplitsAsTheCommandLineExpects) {
  struct Case {
    const char *text;
    std::vector<std::string> words;
  } cases[] = {
      {" a  b ", {"a", "b"}},
      {"", {}},
      {"    ", {}},
      {"say \"hello world\" x", {"say", "hello world", "x"}},
      {"\"ab\"c", {"ab", "c"}},
      {"a\\ b", {"a b"}},
      {"\"say \\\"hi\\\"\"", {"say \"hi\""}},
      {"ab\\", {"ab"}},
      {"a\\\\b", {"a\\b"}},
      {"\"open to the end", {"open to the end"}},
      {"\"\"", {""}},
      {"a \"", {"a", ""}},
      {"a\"b c", {"a\"b", "c"}},
      {"a\tb", {"a\tb"}},
      {"x\\\"y \"z\"", {"x\"y", "z"}},
  };
  for (const Case &c : cases) EXPECT_EQ(Split(c.text), c.words) << "text: [" << c.text << "]";
}

TEST(StringArray, LongTextIsCutAfter1023Characters) {
  std::string text(2000, 'x');
  // Index 1022 holds the last of the 1023 characters kept, so the word must end in 'y'. The spaces
  // behind it would split the text if they were read.
  text[1022] = 'y';
  text[1023] = ' ';  // past the cut: no second word
  text[1030] = ' ';
  const std::vector<std::string> words = Split(text);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].size(), 1023u);
  EXPECT_EQ(words[0].back(), 'y');

  // The most words a text can hold.
  std::string many;
  // 511 times "a " and a final "b" make 1023 characters, which just fits and gives 512 words.
  for (int i = 0; i < 511; ++i) many += "a ";
  many += "b";
  EXPECT_EQ(Split(many).size(), 512u);
}

TEST_F(Replies, PrintSendsAnAsynchronousUserLevelPrintCall) {
  OBJSYS_MethodBlock call;
  // A non-zero sync id in the call makes it visible that the reply carries 0 and so is not tied to
  // the call.
  call.syncId = 77;
  EXPECT_EQ(OBJSYS_PrintDefine(&caller_, self_, class_, &call, "line\n"), 1u);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(uint32_t(sent[0].target.handle), uint32_t(caller_.handle));
  EXPECT_EQ(sent[0].source, self_);
  EXPECT_EQ(uint32_t(Header(sent[0]).nameHash), OBJSYS_GetHashCode("Print", 5));
  EXPECT_EQ(uint32_t(Header(sent[0]).syncId), 0u);
  // Bit seven is masked out because initialising a block keeps it as it was. The rest is 0x60 with
  // level 1 and no answer bit.
  EXPECT_EQ(uint32_t(Header(sent[0]).flags & 0x7F), 0x61u);
  EXPECT_EQ(Text(sent[0]), "line\n");
  EXPECT_EQ(uint32_t(call.flags), 0u);  // the call is left alone

  sent.clear();
  EXPECT_EQ(OBJSYS_PrintMessageDefine(&caller_, self_, class_, &call, "Done"), 1u);
  ASSERT_EQ(sent.size(), 1u);
  // The message form adds the full stop and the line end itself.
  EXPECT_EQ(Text(sent[0]), "Done.\n");
  EXPECT_EQ(uint32_t(Header(sent[0]).flags & 0x7F), 0x61u);
}

TEST_F(Replies, PrintAckAnswersTheCallAndSilencesItsAcknowledge) {
  OBJSYS_MethodBlock call;
  call.syncId = 77;
  call.flags = 0x40;  // a synchronous call
  EXPECT_EQ(OBJSYS_PrintAckDefine(&caller_, self_, class_, &call, "answer\n"), 1u);
  ASSERT_EQ(sent.size(), 1u);
  // The answer takes over the call's sync id, and its flags are 0x60 + 0x10 for the answer + level
  // 1 = 0x71.
  EXPECT_EQ(uint32_t(Header(sent[0]).syncId), 77u);
  EXPECT_EQ(uint32_t(Header(sent[0]).flags & 0x7F), 0x71u);
  EXPECT_EQ(Text(sent[0]), "answer\n");
  // Answering also changes the call: 0x20 is added to 0x40, which marks that no separate
  // acknowledge is due.
  EXPECT_EQ(uint32_t(call.flags), 0x60u);
}

// An id lacking its driver, its handle or both counts as no caller, and having nobody to tell is a
// success.
TEST_F(Replies, UnsetCallerGetsNothingAndSucceeds) {
  OBJSYS_ObjectIdClass unset[] = {OBJSYS_ClearObjectId(), OBJSYS_InitObjectIdParts(0xFFFF, 0, 0, 0),
                                  OBJSYS_InitObjectIdParts(0, 0, 0, 5)};
  OBJSYS_MethodBlock call;
  for (OBJSYS_ObjectIdClass &id : unset) {
    EXPECT_EQ(OBJSYS_PrintDefine(&id, self_, class_, &call, "x"), 1u);
    EXPECT_EQ(OBJSYS_PrintAckDefine(&id, self_, class_, &call, "x"), 1u);
    EXPECT_EQ(OBJSYS_PrintMessageDefine(&id, self_, class_, &call, "x"), 1u);
  }
  // A missing caller is noticed before the other parameters are judged, so a null class and block
  // do no harm here, though they are errors with a valid caller.
  EXPECT_EQ(OBJSYS_PrintDefine(nullptr, self_, nullptr, nullptr, "x"), 1u);
  EXPECT_EQ(OBJSYS_PrintAckDefine(nullptr, self_, nullptr, nullptr, "x"), 1u);
  EXPECT_TRUE(sent.empty());
  // As no answer went out, the call must not be marked as answered.
  EXPECT_EQ(uint32_t(call.flags), 0u);
}

TEST_F(Replies, Failures) {
  OBJSYS_MethodBlock call;
  PrintCapture p;
  // In the first two rows the sender refuses. In the last two it would accept, so the failure must
  // come from the parameter check.
  struct Case {
    const char *what;
    uint32_t (*run)(OBJSYS_ObjectIdClass *, OBJSYS_ObjectRecord *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *);
    uint32_t senderResult;
    const char *message;
  } cases[] = {
      {"print refused",
       [](OBJSYS_ObjectIdClass *c, OBJSYS_ObjectRecord *s, OBJSYS_ClassRecord *k, OBJSYS_MethodBlock *b) {
         return OBJSYS_PrintDefine(c, s, k, b, "x");
       },
       0, "Failed to call async response method.\n"},
      {"ack refused",
       [](OBJSYS_ObjectIdClass *c, OBJSYS_ObjectRecord *s, OBJSYS_ClassRecord *k, OBJSYS_MethodBlock *b) {
         return OBJSYS_PrintAckDefine(c, s, k, b, "x");
       },
       0, "Failed to call async response method.\n"},
      {"message without class",
       [](OBJSYS_ObjectIdClass *c, OBJSYS_ObjectRecord *s, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *b) {
         return OBJSYS_PrintMessageDefine(c, s, nullptr, b, "x");
       },
       1, "Invalid param data.\n"},
      {"ack without block",
       [](OBJSYS_ObjectIdClass *c, OBJSYS_ObjectRecord *s, OBJSYS_ClassRecord *k, OBJSYS_MethodBlock *) {
         return OBJSYS_PrintAckDefine(c, s, k, nullptr, "x");
       },
       1, "Invalid param data.\n"},
  };
  for (const Case &c : cases) {
    // Clearing the capture ties the message found to the current case.
    p.clear();
    senderResult = c.senderResult;
    EXPECT_EQ(c.run(&caller_, self_, class_, &call), 0u) << c.what;
    EXPECT_NE(p.text().find(c.message), std::string::npos) << c.what << ": " << p.text();
  }

  // No dispatcher installed: the reply cannot leave.
  OBJSYS_SetReplySender(nullptr);
  p.clear();
  EXPECT_EQ(OBJSYS_PrintDefine(&caller_, self_, class_, &call, "x"), 0u);
  EXPECT_NE(p.text().find("Failed to call async response method.\n"), std::string::npos) << p.text();
}
