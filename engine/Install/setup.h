// The routines that the steps of the setup run share: the program's state, the hooks through
// which they reach the user interface, the error box and the end of the program, the progress
// log, text files, directory paths and the base directory of programs; and the work behind the
// buttons that choose the installation directory, copy the files and finish the installation.
#pragma once
#include <cstdint>
#include <string>

// How the program ends.
enum : uint32_t {
  SetupExitDone = 0,       // the finish dialog was closed
  SetupExitCancelled = 1,  // cancelled, the licence not accepted, the copy not completed, no background image
  SetupExitError = 2       // the error box
};

// The program's state, one of each for the run.
struct SetupStateRecord {
  std::string installationDirectory;  // empty until it is chosen
  void *copyDialog = nullptr;         // the copy dialog once it opened
  std::string progressLog;            // only grows; line ends as carriage return and line feed
  std::string uninstallLog;           // entries, each ended by a line feed
  bool ended = false;                 // the program was told to end (see SetupUserInterface)
  uint32_t exitCode = 0;              // the code it was told to end with
};
extern SetupStateRecord SetupState;
// Back to the state at the start of a run (for programs that run the steps more than once).
void SetupResetState();

// The user interface of the setup run. A null entry keeps the default.
struct SetupUserInterface {
  // The error box: the message with the title as its caption, an OK button. Default: stderr.
  void (*showError)(const char *title, const char *message);
  // The copy dialog's progress field shows the text. Default: nothing is shown (the log is kept).
  void (*showProgressLog)(void *copyDialog, const char *text);
  // The copy dialog's bars "Total progress" and "File progress", 0 to 100. Default: nothing.
  void (*setProgressBars)(void *copyDialog, uint32_t totalPercent, uint32_t filePercent);
  // Takes at most one waiting window message of the program's thread and dispatches it.
  // Default: nothing.
  void (*dispatchOneMessage)();
  // Ends the program with the exit code. Default: the process exits. An entry that returns
  // (a test's) leaves the run ended: later error boxes show nothing and a copy under way stops.
  void (*endProgram)(uint32_t exitCode);
};
void SetupSetUserInterface(const SetupUserInterface &ui);
// The user interface in use (every entry set).
SetupUserInterface SetupGetUserInterface();

// Ends the program with the exit code.
void EndSetup(uint32_t exitCode);
// The copy dialog's bars and the message pump, through the user interface.
void SetupSetProgressBars(void *copyDialog, uint32_t totalPercent, uint32_t filePercent);
void SetupDispatchOneMessage();
// The error box: shows the formatted message, writes the uninstall log (when the installation
// directory is chosen) and ends the program with SetupExitError. Returns (with 0) only when the
// end hook returns.
uint32_t ShowSetupError(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Shows the formatted message in the error box (with the title as its caption and an OK
// button) and goes on: for a failure that ends the program in its own way.
void ShowSetupMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Appends the formatted text to the progress log, each line feed as a carriage return and a line
// feed, and shows the log.
void AddProgressText(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The whole file ("rb" keeps its bytes as they are); 0 when it cannot be opened.
uint32_t ReadTextFile(const char *fileName, const char *mode, std::string *text);
// The text with a carriage return before every line feed.
std::string InsertCarriageReturns(const std::string &text);
// Creates every directory along the path, ignoring those that exist or cannot be made; 1.
uint32_t CreateDirectoryPath(const std::string &path);
// The base directory of programs, or the error box.
uint32_t ReadProgramFilesDir(std::string *directory);

// Next in the installation-directory dialog: the installation directory becomes the base
// directory (made absolute), the maker folder and the product folder, and is created; the maker
// folder gets an uninstall entry when this run made it.
uint32_t ChooseInstallationDirectory(const std::string &baseDirectory);
// The copy: the product archive into the installation directory; its failure, the error box.
uint32_t CopyProductFiles(void *copyDialog);
// Done in the finish dialog: the desktop shortcut when chosen, the font, the program group with
// its shortcuts (and the readme opened when chosen).
uint32_t FinishInstallation(uint32_t desktopIcon, const std::string &groupName, uint32_t viewReadme);
