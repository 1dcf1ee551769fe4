// The shared routines of the setup run: state, user-interface hooks, the error box and the end
// of the program, the progress log, text files, directory paths, the base directory of programs,
// and the work of the directory, copy and finish steps.
#include "Install/setup.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "Install/extract.h"
#include "Install/settings.h"
#include "Install/shortcuts.h"
#include "platform/shell/shell.h"
#include "platform/system/files.h"

SetupStateRecord SetupState;

namespace {

void ShowErrorOnStderr(const char *title, const char *message) { std::fprintf(stderr, "%s: %s\n", title, message); }
void ShowNothing(void *, const char *) {}
void SetNoBars(void *, uint32_t, uint32_t) {}
void DispatchNothing() {}
void ExitProcess(uint32_t exitCode) { std::exit((int)exitCode); }

const SetupUserInterface DefaultInterface = {ShowErrorOnStderr, ShowNothing, SetNoBars, DispatchNothing, ExitProcess};
SetupUserInterface Interface = DefaultInterface;

// The error box is showing: a failure to write the uninstall log from it shows nothing more.
bool InErrorBox = false;

std::string FormatText(const char *format, va_list arguments) {
  va_list again;
  va_copy(again, arguments);
  char small[512];
  int length = std::vsnprintf(small, sizeof small, format, arguments);
  std::string text;
  if (length < 0) {
    va_end(again);
    return text;
  }
  if ((size_t)length < sizeof small) {
    text.assign(small, (size_t)length);
  } else {
    text.resize((size_t)length);
    std::vsnprintf(text.data(), (size_t)length + 1, format, again);
  }
  va_end(again);
  return text;
}

// The path with the working directory before it when it is relative.
std::string AbsolutePath(const std::string &path) {
  if (!path.empty() && path[0] == '/') return path;
  char *cwd = PLAT_GetCurrentDirectory();
  if (!cwd) return path;
  std::string result = cwd;
  PLAT_FreeBuffer(cwd);
  if (!path.empty()) result += "/" + path;
  return result;
}

}  // namespace

void SetupResetState() {
  SetupState = SetupStateRecord();
  InErrorBox = false;
}

void SetupSetUserInterface(const SetupUserInterface &ui) {
  Interface.showError = ui.showError ? ui.showError : DefaultInterface.showError;
  Interface.showProgressLog = ui.showProgressLog ? ui.showProgressLog : DefaultInterface.showProgressLog;
  Interface.setProgressBars = ui.setProgressBars ? ui.setProgressBars : DefaultInterface.setProgressBars;
  Interface.dispatchOneMessage = ui.dispatchOneMessage ? ui.dispatchOneMessage : DefaultInterface.dispatchOneMessage;
  Interface.endProgram = ui.endProgram ? ui.endProgram : DefaultInterface.endProgram;
}

SetupUserInterface SetupGetUserInterface() { return Interface; }

void EndSetup(uint32_t exitCode) {
  if (SetupState.ended) return;
  SetupState.ended = true;
  SetupState.exitCode = exitCode;
  // A copy under way leaves no half-written files: the old ones stay.
  ExtractDiscardStagedFiles();
  Interface.endProgram(exitCode);
}

void SetupSetProgressBars(void *copyDialog, uint32_t totalPercent, uint32_t filePercent) {
  Interface.setProgressBars(copyDialog, totalPercent, filePercent);
}

void SetupDispatchOneMessage() { Interface.dispatchOneMessage(); }

uint32_t ShowSetupError(const char *format, ...) {
  if (SetupState.ended) return 0;
  va_list arguments;
  va_start(arguments, format);
  std::string message = FormatText(format, arguments);
  va_end(arguments);
  Interface.showError(BuildSetupTitle().c_str(), message.c_str());
  // Before an installation directory is chosen the log has no place to go.
  if (!InErrorBox && !SetupState.installationDirectory.empty()) {
    InErrorBox = true;
    WriteUninstallLog(UninstallLogOfUnfinishedRun);
  }
  EndSetup(SetupExitError);
  return 0;
}

void ShowSetupMessage(const char *format, ...) {
  if (SetupState.ended) return;
  va_list arguments;
  va_start(arguments, format);
  std::string message = FormatText(format, arguments);
  va_end(arguments);
  Interface.showError(BuildSetupTitle().c_str(), message.c_str());
}

void AddProgressText(const char *format, ...) {
  if (SetupState.ended) return;
  va_list arguments;
  va_start(arguments, format);
  std::string text = FormatText(format, arguments);
  va_end(arguments);
  SetupState.progressLog += InsertCarriageReturns(text);
  // A last line end is kept in the log but not shown, so that no empty line stands below.
  const std::string &log = SetupState.progressLog;
  size_t shown = log.size();
  if (shown >= 2 && log[shown - 2] == '\r' && log[shown - 1] == '\n') shown -= 2;
  Interface.showProgressLog(SetupState.copyDialog, log.substr(0, shown).c_str());
}

uint32_t ReadTextFile(const char *fileName, const char *mode, std::string *text) {
  std::FILE *stream = PLAT_OpenStream(fileName, mode);
  if (!stream) return 0;
  std::string contents;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, stream)) > 0) contents.append(chunk, n);
  std::fclose(stream);
  *text = std::move(contents);
  return 1;
}

std::string InsertCarriageReturns(const std::string &text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

uint32_t CreateDirectoryPath(const std::string &path) {
  // Paths use "/" only: a backslash here is part of a name.
  for (size_t at = 0; at <= path.size(); at++) {
    if (at < path.size() && path[at] != '/') continue;
    if (at > 0) PLAT_MakeDirectory(path.substr(0, at).c_str());
    if (at + 1 == path.size()) break;  // a separator at the very end ends the walk
  }
  return 1;
}

uint32_t ReadProgramFilesDir(std::string *directory) {
  if (!PLAT_GetProgramFilesDirectory(directory)) return ShowSetupError("Failed to read key of program files directory");
  return 1;
}

uint32_t ChooseInstallationDirectory(const std::string &baseDirectory) {
  std::string base = AbsolutePath(baseDirectory);
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string makerFolder = base + "/" + InstallerSettings.makerName;
  // The uninstaller removes what the log names: only a maker folder that this run makes.
  const bool existed = PLAT_GetPathKind(makerFolder.c_str()) != PLAT_PathMissing;
  SetupState.installationDirectory = makerFolder + "/" + InstallerSettings.productName;
  CreateDirectoryPath(SetupState.installationDirectory);
  if (!existed && PLAT_GetPathKind(makerFolder.c_str()) == PLAT_PathDirectory) AddUninstallEntry("dir", makerFolder);
  return 1;
}

uint32_t CopyProductFiles(void *copyDialog) {
  SetupState.copyDialog = copyDialog;
  if (!ExtractProductArchive(copyDialog)) return ShowSetupError("Failed to copy all files");
  return 1;
}

uint32_t FinishInstallation(uint32_t desktopIcon, const std::string &groupName, uint32_t viewReadme) {
  if (desktopIcon && !CreateDesktopShortcut()) return 0;
  if (!InstallProductFont()) return 0;
  return CreateProgramGroup(groupName, viewReadme);
}
