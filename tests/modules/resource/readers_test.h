// The reader modules started in-process in a temporary working directory, with the printed text captured: raw method
// calls with their answer blocks, WAV files built byte by byte, and the committed fixtures made by other tools.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/readers_engine.h"
#include "support/temp_dir.h"

namespace readers_test {

// What a synchronous call gave back: its result, the answer's header and payload.
struct Answer {
  uint32_t ok = 0;
  alignas(8) OBJSYS_MethodBlock header{};  // aligned, so that its fields can be compared in place
  bool present = false;
  std::string payload;
};

inline std::string Le32(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; i++) bytes += static_cast<char>(static_cast<uint8_t>(value >> (8 * i)));
  return bytes;
}
inline std::string Le16(uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
inline uint32_t Word(const std::string &bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// A chunk: its id, the declared size (the body's length unless given) and the body, with the pad
// byte behind an odd body when pad is set.
inline std::string Chunk(const char *id, const std::string &body, bool pad = true) {
  std::string chunk = std::string(id, 4) + Le32(static_cast<uint32_t>(body.size())) + body;
  if (pad && (body.size() & 1)) chunk += '\0';
  return chunk;
}
inline std::string ChunkDeclaring(const char *id, uint32_t declared, const std::string &body) {
  return std::string(id, 4) + Le32(declared) + body;
}
// A format body: tag, channels, rate, the derived byte rate and alignment, bits; 16 bytes unless
// extra bytes follow.
inline std::string FormatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                              const std::string &extra = "") {
  const uint16_t align = static_cast<uint16_t>(channels * (bits / 8));
  return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits) + extra;
}
inline std::string Pcm16Format(uint16_t channels = 1, uint32_t rate = 8000) {
  return Chunk("fmt ", FormatBody(1, channels, rate, 16));
}
inline std::string Riff(const std::string &chunks) {
  return "RIFF" + Le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}
// count bytes of a pattern that repeats only every 251 bytes.
inline std::string Pattern(size_t count) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; i++) bytes[i] = static_cast<char>((i * 37 + i / 251) & 0xFF);
  return bytes;
}

inline std::string ReadFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}
// A committed fixture of the set (the folder below tests/fixtures/).
inline std::filesystem::path Fixture(const std::string &name, const char *set = "wav") {
  return std::filesystem::path(ENGINE_TEST_FIXTURES) / set / name;
}

// What a Startup reports, in order, and whether the object starts.
struct OpenCase {
  const char *label;
  std::string bytes;
  std::vector<std::string> messages;  // in this order, each once
  bool starts;
  uint32_t dataSize;  // of a started object
};

inline void ExpectMessages(const std::string &printed, const OpenCase &c) {
  size_t at = 0;
  for (const std::string &m : c.messages) {
    EXPECT_EQ(countOf(printed, m), 1) << c.label << ": " << m << "\n" << printed;
    const size_t found = printed.find(m, at);
    EXPECT_NE(found, std::string::npos) << c.label << ": out of order " << m << "\n" << printed;
    if (found != std::string::npos) at = found + m.size();
  }
}

class ReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp = std::make_unique<TempDir>("readers", TempDir::Enter);
    ASSERT_TRUE(temp->Made());
    std::ofstream(temp->Dir() / "Setup.script") << "";
    ASSERT_EQ(readers::StartEngine(&started), 1u) << capture.text();
    capture.clear();
  }
  void TearDown() override {
    EXPECT_EQ(readers::StopEngine(started), 1u) << capture.text();
    temp.reset();
  }

  // Writes the bytes to a file of the working directory; its name.
  std::string Write(const std::string &name, const std::string &bytes) {
    std::ofstream(temp->Dir() / name, std::ios::binary) << bytes;
    return name;
  }
  // Makes "~/<name>" of the class with the file; its id, unset when its Startup failed.
  OBJSYS_ObjectIdClass Add(const char *name, const std::string &file, const char *className = "WavClass") {
    OBJSYS_ObjectIdClass id{};
    readers::AddResource(name, className, file, &id);
    return id;
  }

  // Sends the block (its stated length) synchronously from the Root; the answer as it came.
  static Answer Call(OBJSYS_ObjectIdClass target, OBJSYS_MethodBlock *block) {
    OBJSYS_ObjectIdClass user = readers::User();
    OBJSYS_MethodBlock *got = nullptr;
    Answer answer;
    answer.ok = OBJSYS_CallMethodSyncId(&target, &user, block, &got);
    if (got != nullptr) {
      answer.present = true;
      answer.header = *got;
      answer.payload.assign(reinterpret_cast<const char *>(OBJSYS_GetBlockPayload(got)), got->length);
      OBJSYS_ReleaseBlock(got);
    }
    return answer;
  }
  static Answer CallEmpty(OBJSYS_ObjectIdClass target, const char *method) {
    OBJSYS_EmptyBlock block(method);
    return Call(target, &block);
  }
  static Answer CallRead(OBJSYS_ObjectIdClass target, uint32_t buffer, uint32_t count, uint32_t position) {
    RESOURCE_FieldsBlock block{};
    OBJSYS_InitSizedBlock(&block, "Read", sizeof(block));
    block.fields[0] = buffer;
    block.fields[1] = count;
    block.fields[2] = position;
    return Call(target, &block);
  }
  // The answer of a failing handler: the automatic acknowledge with 0.
  static bool Refused(const Answer &answer) {
    return answer.present && answer.header.length == 5 && Word(answer.payload, 1) == 0;
  }

  PrintCapture capture;
  std::unique_ptr<TempDir> temp;
  uint32_t started = 0;
};

// What a run of the readers' test tool gave: its exit code, standard output and standard error.
struct ToolRun {
  int code = -1;
  std::string out, err;
};

inline ToolRun RunDump(const TempDir &dir, const std::vector<std::string> &args) {
  const std::string outFile = dir.Path("stdout"), errFile = dir.Path("stderr");
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(97);
    std::vector<char *> argv{const_cast<char *>(ENGINE_READERS_DUMP)};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    setenv("ASAN_OPTIONS", "detect_leaks=0:exitcode=86", 1);
    setenv("UBSAN_OPTIONS", "exitcode=87", 1);
    execv(ENGINE_READERS_DUMP, argv.data());
    _exit(98);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ToolRun run;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  run.out = ReadFile(outFile);
  run.err = ReadFile(errFile);
  return run;
}

// A registered buffer of count bytes filled with a canary byte, released with the holder.
class Buffer {
 public:
  explicit Buffer(uint32_t count, char canary = '\x5A') : bytes_(count, canary), canary_(canary) {
    RESOURCE_RegisterBuffer(bytes_.data(), count, &id_);
  }
  ~Buffer() {
    if (id_ != 0) RESOURCE_ReleaseBuffer(id_);
  }
  Buffer(const Buffer &) = delete;
  Buffer &operator=(const Buffer &) = delete;
  uint32_t Id() const { return id_; }
  const std::string &Bytes() const { return bytes_; }
  // The first n bytes, and whether every byte behind them still holds the canary.
  std::string Head(size_t n) const { return bytes_.substr(0, n); }
  bool UntouchedFrom(size_t n) const { return bytes_.find_first_not_of(canary_, n) == std::string::npos; }
  void Reset() { bytes_.assign(bytes_.size(), canary_); }

 private:
  std::string bytes_;
  char canary_;
  uint32_t id_ = 0;
};

}  // namespace readers_test
