// Starting outside programs with posix_spawn and waiting for them.
#include "platform/thread/process.h"
#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs an outside program and blocks the calling thread until that program ends. A command line
// takes the same path: it becomes the argument after "-c" for a shell, which PLAT_SpawnWait starts
// and waits for. The return value tells whether the program ran; how it ended goes through
// exitStatus.
extern char **environ;

uint32_t PLAT_SpawnWait(const char *path, const char *const arguments[], int32_t *exitStatus, const char *directory) {
  // Set first, so that -1 is what the caller keeps when the start fails or waitpid cannot collect
  // the child.
  if (exitStatus) *exitStatus = -1;
  if (!path || !arguments) return 0;
  // The child enters the directory itself: the parent's, which every thread shares, stays.
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return 0;
  if (directory && posix_spawn_file_actions_addchdir_np(&actions, directory) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return 0;
  }
  pid_t child;
  const int spawned = posix_spawn(&child, path, &actions, nullptr, const_cast<char *const *>(arguments), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return 0;
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) return 1;  // it ran, but its end was collected elsewhere
  if (exitStatus) {
    // An exit code of 3 gives 3; death by SIGKILL, signal 9, gives 128 + 9 = 137.
    if (WIFEXITED(status))
      *exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      *exitStatus = 128 + WTERMSIG(status);
  }
  return 1;
}

uint32_t PLAT_RunCommandLine(const char *commandLine, int32_t *exitStatus, const char *directory) {
  const char *shell = std::getenv("SHELL");
  if (!shell || !*shell) shell = "/bin/sh";
  const char *const arguments[] = {shell, "-c", commandLine ? commandLine : "", nullptr};
  return PLAT_SpawnWait(shell, arguments, exitStatus, directory);
}

void PLAT_ExitAtOnce(int32_t exitCode) { _exit(exitCode); }
