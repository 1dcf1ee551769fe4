// The pipe unit: names to socket paths, the socket's and the fallback directory's modes, one
// listening socket for the instances of a name, old files at the path, the peer's user id,
// and the ends of a connection with their error codes.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/pipe/pipe.h"
#include "support/temp_dir.h"

namespace {

const char *const Name = "//./pipe/Tolvane_Engine_Interface";

// A runtime directory of the test's own, so that runs side by side never meet.
class PipeUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime.Made());
    const char *old = getenv("XDG_RUNTIME_DIR");
    previous = old ? old : "";
    hadRuntime = old != nullptr;
    setenv("XDG_RUNTIME_DIR", runtime.Dir().c_str(), 1);
    socketPath = runtime.Dir() / "Tolvane_Engine_Interface";
  }
  void TearDown() override {
    PLAT_SetPipePeerUser(-1);
    if (hadRuntime)
      setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  }
  static mode_t ModeOf(const std::filesystem::path &path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
  }
  TempDir runtime{"pipe_unit"};
  std::filesystem::path socketPath;
  std::string previous;
  bool hadRuntime = false;
};

TEST_F(PipeUnit, NamesMapToSocketsInTheRuntimeDirectoryOrAPrivateFallback) {
  char path[108];
  ASSERT_EQ(PLAT_GetPipePath(Name, path, sizeof path), 1u);
  EXPECT_EQ(path, socketPath.string());
  const std::string uid = std::to_string(geteuid());
  for (const char *runtimeDir : {static_cast<const char *>(nullptr), "", "relative/dir"}) {
    if (runtimeDir)
      setenv("XDG_RUNTIME_DIR", runtimeDir, 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(PLAT_GetPipePath(Name, path, sizeof path), 1u);
    EXPECT_EQ(std::string(path), "/tmp/Tolvane_Engine_Interface-" + uid + "/socket");
  }
  for (const char *bad : {"Tolvane_Engine_Interface", "//./pipe/", "//./pipe/a/b", "//./pipe/..", "\\\\.\\pipe\\x"})
    EXPECT_EQ(PLAT_GetPipePath(bad, path, sizeof path), 0u) << bad;
  EXPECT_EQ(PLAT_GetPipePath(("//./pipe/" + std::string(120, 'n')).c_str(), path, sizeof path), 0u);
  EXPECT_EQ(PLAT_CreatePipeInstance("no pipe name"), 0u);
}

TEST_F(PipeUnit, InstancesShareOneSocketOfMode0600ThatGoesWithTheLast) {
  const PLAT_Pipe first = PLAT_CreatePipeInstance(Name);
  ASSERT_NE(first, 0u) << PLAT_GetPipeError();
  EXPECT_EQ(ModeOf(socketPath), static_cast<mode_t>(S_IFSOCK | 0600));
  const PLAT_Pipe second = PLAT_CreatePipeInstance(Name);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(PLAT_ClosePipeInstance(first), 1u);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(socketPath)));
  EXPECT_EQ(PLAT_ClosePipeInstance(first), 0u) << "a closed instance's handle is stale";
  EXPECT_EQ(PLAT_GetPipeError(), PLAT_PipeErrorInvalid);
  EXPECT_EQ(PLAT_ClosePipeInstance(second), 1u);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socketPath)));
}

// Without a runtime directory the socket lives in a directory of the user's own, mode 0700.
TEST_F(PipeUnit, TheFallbackDirectoryIsPrivate) {
  unsetenv("XDG_RUNTIME_DIR");
  const std::string base = "Tolvane_Pipe_Test_" + std::to_string(getpid());
  const std::string name = "//./pipe/" + base;
  const std::filesystem::path directory = "/tmp/" + base + "-" + std::to_string(geteuid());
  std::filesystem::create_directory(directory);
  chmod(directory.c_str(), 0755);  // an old directory with a looser mode is tightened
  const PLAT_Pipe pipe = PLAT_CreatePipeInstance(name.c_str());
  ASSERT_NE(pipe, 0u) << PLAT_GetPipeError();
  EXPECT_EQ(ModeOf(directory), static_cast<mode_t>(S_IFDIR | 0700));
  EXPECT_EQ(ModeOf(directory / "socket"), static_cast<mode_t>(S_IFSOCK | 0600));
  EXPECT_EQ(PLAT_ClosePipeInstance(pipe), 1u);
  std::filesystem::remove_all(directory);

  // A link in the directory's place is never followed.
  std::filesystem::create_directory_symlink(runtime.Dir(), directory);
  EXPECT_EQ(PLAT_CreatePipeInstance(name.c_str()), 0u);
  EXPECT_FALSE(std::filesystem::exists(runtime.Dir() / "socket"));
  std::filesystem::remove(directory);
}

TEST_F(PipeUnit, AnOldFileIsReplacedOnlyWhenItIsADeadSocketOfThisUser) {
  // A socket left behind by a run that ended: nobody listens on it.
  {
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    close(stale);
  }
  const PLAT_Pipe pipe = PLAT_CreatePipeInstance(Name);
  ASSERT_NE(pipe, 0u) << PLAT_GetPipeError();
  const int client = PLAT_OpenPipeClient(Name);
  EXPECT_GE(client, 0) << "the new socket listens";
  PLAT_ClosePipeClient(client);
  EXPECT_EQ(PLAT_ClosePipeInstance(pipe), 1u);

  // A plain file, and a link to a socket, stay as they are.
  const std::filesystem::path other = runtime.Dir() / "other";
  { FILE *file = fopen(socketPath.c_str(), "w"); fclose(file); }
  EXPECT_EQ(PLAT_CreatePipeInstance(Name), 0u);
  EXPECT_TRUE(std::filesystem::is_regular_file(socketPath));
  std::filesystem::remove(socketPath);
  std::filesystem::create_symlink(other, socketPath);
  EXPECT_EQ(PLAT_CreatePipeInstance(Name), 0u);
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(socketPath)));
  EXPECT_FALSE(std::filesystem::exists(other));
}

// A connection's ends, each as the code that the interface's error check tests.
TEST_F(PipeUnit, TheEndsOfAConnectionGiveTheirCodes) {
  const PLAT_Pipe pipe = PLAT_CreatePipeInstance(Name);
  ASSERT_NE(pipe, 0u);
  char byte = 0;
  uint32_t count = 0;
  EXPECT_EQ(PLAT_ReadPipe(pipe, &byte, 1, &count), 0u);
  EXPECT_EQ(PLAT_GetPipeError(), PLAT_PipeErrorInvalid) << "no client yet";

  // The client writes and closes: its bytes are read, then its end.
  int client = PLAT_OpenPipeClient(Name);
  ASSERT_GE(client, 0);
  ASSERT_EQ(PLAT_ConnectPipe(pipe), 1u);
  ASSERT_EQ(write(client, "ab", 2), 2);
  char buffer[4] = {};
  EXPECT_EQ(PLAT_ReadPipe(pipe, buffer, sizeof buffer, &count), 1u);
  EXPECT_EQ(std::string(buffer, count), "ab");
  EXPECT_EQ(PLAT_WritePipe(pipe, "xyz", 3, &count), 1u);
  EXPECT_EQ(count, 3u);
  ASSERT_EQ(read(client, buffer, 3), 3);
  PLAT_ClosePipeClient(client);
  EXPECT_EQ(PLAT_ReadPipe(pipe, buffer, sizeof buffer, &count), 0u);
  EXPECT_EQ(PLAT_GetPipeError(), PLAT_PipeErrorEnded);
  EXPECT_EQ(PLAT_WritePipe(pipe, "x", 1, &count), 0u);
  EXPECT_EQ(PLAT_GetPipeError(), PLAT_PipeErrorNoProcess) << "writing to a closed client breaks the pipe";

  // A disconnect from another thread ends a read that waits; the client sees its end.
  client = PLAT_OpenPipeClient(Name);
  ASSERT_EQ(PLAT_ConnectPipe(pipe), 1u);
  std::thread disconnect([pipe] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PLAT_DisconnectPipe(pipe);
  });
  EXPECT_EQ(PLAT_ReadPipe(pipe, buffer, sizeof buffer, &count), 0u);
  EXPECT_EQ(PLAT_GetPipeError(), PLAT_PipeErrorEnded);
  disconnect.join();
  EXPECT_EQ(read(client, buffer, 1), 0);
  EXPECT_EQ(PLAT_DisconnectPipe(pipe), 0u) << "nothing left to disconnect";
  PLAT_ClosePipeClient(client);

  // A wait for a client is woken, also when the wake came first.
  std::thread wake([pipe] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PLAT_WakePipe(pipe);
  });
  EXPECT_EQ(PLAT_ConnectPipe(pipe), 0u);
  EXPECT_EQ(PLAT_GetPipeError(), PLAT_PipeErrorWoken);
  wake.join();
  PLAT_WakePipe(pipe);
  EXPECT_EQ(PLAT_ConnectPipe(pipe), 0u);
  EXPECT_EQ(PLAT_ClosePipeInstance(pipe), 1u);
}

// A client of another user id is closed at once and the wait goes on to the next client.
TEST_F(PipeUnit, AClientOfAnotherUserIsRefused) {
  const PLAT_Pipe pipe = PLAT_CreatePipeInstance(Name);
  ASSERT_NE(pipe, 0u);
  PLAT_SetPipePeerUser(geteuid() + 1);
  uint32_t connected = 2;
  std::thread wait([&] { connected = PLAT_ConnectPipe(pipe); });
  const int stranger = PLAT_OpenPipeClient(Name);
  ASSERT_GE(stranger, 0);
  char byte;
  pollfd ready{stranger, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 5000), 1);
  EXPECT_EQ(read(stranger, &byte, 1), 0) << "the stranger's connection was closed";
  PLAT_SetPipePeerUser(-1);
  const int own = PLAT_OpenPipeClient(Name);
  wait.join();
  EXPECT_EQ(connected, 1u) << "the wait went on to the client of this user";
  ASSERT_EQ(write(own, "k", 1), 1);
  uint32_t count = 0;
  EXPECT_EQ(PLAT_ReadPipe(pipe, &byte, 1, &count), 1u);
  EXPECT_EQ(byte, 'k');
  PLAT_ClosePipeClient(stranger);
  PLAT_ClosePipeClient(own);
  EXPECT_EQ(PLAT_ClosePipeInstance(pipe), 1u);
}

}  // namespace
