// The dialogs of the setup run: their templates, procedures and order; the error box, the progress
// log and the copy dialog's bars on the dialog unit; the program's main routine.
#include "Install/dialogs.h"

#include <cstdio>

#include "Install/background.h"
#include "Install/dirtree.h"
#include "Install/settings.h"
#include "Install/setup.h"
#include "Install/shortcuts.h"
#include "platform/system/files.h"

namespace {

// ShowProgressLog keeps this many lines at the log's end in view, so it has to match what the
// height of the log field in CopyControls can show.
constexpr uint32_t LogLinesInView = 11;

const PLAT_ControlTemplate CopyControls[] = {
    {CopyLogEditId, PLAT_ControlMultiLineEdit, "", 6, 6, 289, 97},
    {FileGroupId, PLAT_ControlGroupBox, "File progress", 6, 107, 288, 30},
    {FileProgressId, PLAT_ControlProgress, "", 11, 116, 278, 16},
    {TotalGroupId, PLAT_ControlGroupBox, "Total progress", 6, 141, 288, 30},
    {TotalProgressId, PLAT_ControlProgress, "", 11, 150, 278, 16},
    {CopyButtonId, PLAT_ControlButton, "Cancel", 244, 176, 50, 16},
};
const PLAT_ControlTemplate LicenceControls[] = {
    {LicenceEditId, PLAT_ControlMultiLineEdit, "", 10, 10, 280, 150},
    {AcceptRadioId, PLAT_ControlRadioButton, "I accept", 30, 175, 60, 10},
    {RejectRadioId, PLAT_ControlRadioButton, "I do not accept", 100, 175, 60, 10},
    {ConfirmButtonId, PLAT_ControlDefaultButton, "Confirm", 230, 174, 60, 16},
};
const PLAT_ControlTemplate WelcomeControls[] = {
    {WelcomeGroupId, PLAT_ControlGroupBox, "Installation", 10, 5, 280, 65},
    {WelcomeTextId, PLAT_ControlStatic, "", 22, 15, 253, 50},
    {WelcomeNextId, PLAT_ControlDefaultButton, "Next", 230, 75, 60, 16},
    {WelcomeCancelId, PLAT_ControlButton, "Cancel", 165, 75, 60, 16},
};
const PLAT_ControlTemplate PathControls[] = {
    {PathGroupId, PLAT_ControlGroupBox, "Enter path for installation", 10, 5, 280, 35},
    {PathEditId, PLAT_ControlEdit, "", 20, 20, 160, 12},
    {PathFoldersId, PLAT_ControlStatic, "", 182, 22, 98, 8},
    {PathTreeId, PLAT_ControlTree, "", 20, 45, 160, 140},
    {PathCancelId, PLAT_ControlButton, "Cancel", 230, 154, 60, 16},
    {PathNextId, PLAT_ControlDefaultButton, "Next", 230, 174, 60, 16},
};
const PLAT_ControlTemplate FinishControls[] = {
    {FinishGroupId, PLAT_ControlGroupBox, "Enter a program group for the menu", 15, 20, 270, 40},
    {FinishGroupEditId, PLAT_ControlEdit, "", 29, 35, 240, 12},
    {DesktopIconCheckId, PLAT_ControlCheckBox, "Add an Icon to the desktop", 40, 90, 180, 10},
    {ReadmeCheckId, PLAT_ControlCheckBox, "View Readme file", 40, 120, 180, 10},
    {DoneButtonId, PLAT_ControlButton, "Done", 230, 174, 60, 16},
};

// Gives two initialisers, the table and its number of rows. The argument must be the array itself:
// on a pointer the sizeof division would give a wrong count.
#define CONTROLS(table) table, (uint32_t)(sizeof table / sizeof table[0])
const PLAT_DialogTemplate Templates[] = {
    {CopyDialogId, "Installer", 300, 197, CONTROLS(CopyControls)},
    {LicenceDialogId, "License Agreement", 300, 200, CONTROLS(LicenceControls)},
    {WelcomeDialogId, "Welcome", 300, 95, CONTROLS(WelcomeControls)},
    {PathDialogId, "Installer", 300, 200, CONTROLS(PathControls)},
    {FinishDialogId, "Install", 300, 200, CONTROLS(FinishControls)},
};
#undef CONTROLS

// The run's flags.
uint32_t LicenceAccepted = 0;
// Becomes 1 only when CopyProductFiles has returned with the run still going. CopyDialogProc reads
// it to tell Next from Cancel on the one button, and RunSetupSequence to tell a whole copy from an
// unfinished one.
uint32_t CopyCompleted = 0;

void SetTitle(PLAT_Dialog *dialog) { PLAT_SetDialogCaption(dialog, BuildSetupTitle().c_str()); }

// The file's whole text into the control; an empty field when it cannot be read.
void ShowTextFile(PLAT_Dialog *dialog, uint32_t id, const char *fileName) {
  std::string text;
  if (ReadTextFile(fileName, "rb", &text)) PLAT_SetControlText(dialog, id, text.c_str());
}

// Cancel in the welcome or the directory dialog: the run ends without a log.
void CancelSetup(PLAT_Dialog *dialog) {
  // The dialog and the window go first because EndSetup normally does not return. When an end hook
  // does return, the caller finds SetupState.ended set and starts no further dialog.
  PLAT_EndDialog(dialog, 0);
  DestroyBackgroundWindow();
  EndSetup(SetupExitCancelled);
}

// ---- The user interface of the shared routines ----

void ShowErrorBox(const char *title, const char *message) {
  // An error can come up before any dialog has run, so the dialog unit is started here if need be;
  // failing that, the message goes to stderr.
  if (PLAT_InitDialogs())
    PLAT_MessageBox(BackgroundWindow(), title, message, PLAT_BoxOk);
  else
    std::fprintf(stderr, "%s: %s\n", title, message);
}

// The log in field 101 with its last lines in view.
void ShowProgressLog(void *copyDialog, const char *text) {
  PLAT_Dialog *dialog = static_cast<PLAT_Dialog *>(copyDialog);
  if (!dialog) return;
  PLAT_SetControlText(dialog, CopyLogEditId, text);
  // Counted after the new text is set. With 15 lines the scroll value is 4, with 11 it is 0; below
  // 11 the unsigned subtraction would wrap, hence the test.
  const uint32_t lines = PLAT_GetEditLineCount(dialog, CopyLogEditId);
  if (lines >= LogLinesInView) PLAT_ScrollEdit(dialog, CopyLogEditId, (int)(lines - LogLinesInView));
}

// The total comes before the file, and both are plain numbers, so the compiler would not notice a
// swap. ExtractionProgress cuts fractions down to whole percents: 0.759 arrives as 75.
void SetProgressBars(void *copyDialog, uint32_t totalPercent, uint32_t filePercent) {
  PLAT_Dialog *dialog = static_cast<PLAT_Dialog *>(copyDialog);
  if (!dialog) return;
  PLAT_SetProgress(dialog, TotalProgressId, totalPercent);
  PLAT_SetProgress(dialog, FileProgressId, filePercent);
}

void DispatchOneMessage() { PLAT_DispatchOneMessage(); }

}  // namespace

// The result points into the static table, so it stays valid and is not to be freed. A dialog
// added to RunSetupSequence needs its row in Templates, or its lookup here gives null.
const PLAT_DialogTemplate *SetupDialogTemplate(uint32_t id) {
  for (const PLAT_DialogTemplate &t : Templates)
    if (t.id == id) return &t;
  return nullptr;
}

void WelcomeDialogProc(PLAT_Dialog *dialog, uint32_t notice, uint32_t control, PLAT_TreeItem, void *) {
  switch (notice) {
    case PLAT_DialogInit:
      SetTitle(dialog);
      ShowTextFile(dialog, WelcomeTextId, InstallerSettings.welcomeTextFile);
      break;
    case PLAT_DialogClose:  // goes on as Next does
      PLAT_EndDialog(dialog, WelcomeNextId);
      break;
    case PLAT_DialogCommand:
      if (control == WelcomeNextId) PLAT_EndDialog(dialog, WelcomeNextId);
      if (control == WelcomeCancelId) CancelSetup(dialog);
      break;
  }
}

void LicenceDialogProc(PLAT_Dialog *dialog, uint32_t notice, uint32_t control, PLAT_TreeItem, void *) {
  switch (notice) {
    case PLAT_DialogInit:
      // Rejection is preselected, so Confirm without a choice leaves LicenceAccepted at 0 and
      // RunSetupSequence cancels the run.
      PLAT_SetCheck(dialog, RejectRadioId, 1);
      ShowTextFile(dialog, LicenceEditId, InstallerSettings.licenceTextFile);
      break;
    case PLAT_DialogClose:  // the licence stays not accepted
      PLAT_EndDialog(dialog, 0);
      break;
    case PLAT_DialogCommand:
      if (control == ConfirmButtonId) {
        // Read while the dialog still exists. The sequence goes by this flag, not by the value the
        // dialog ends with.
        LicenceAccepted = PLAT_GetCheck(dialog, AcceptRadioId);
        PLAT_EndDialog(dialog, ConfirmButtonId);
      }
      break;
  }
}

void PathDialogProc(PLAT_Dialog *dialog, uint32_t notice, uint32_t control, PLAT_TreeItem item, void *) {
  switch (notice) {
    case PLAT_DialogInit: {
      SetTitle(dialog);
      std::string base;
      // Without a base directory the field and the tree stay unfilled, but the buttons still work
      // and a path can be typed.
      if (!ReadProgramFilesDir(&base)) break;
      // The user's data directory is made when it is first needed.
      if (PLAT_GetPathKind(base.c_str()) == PLAT_PathMissing) CreateDirectoryPath(base);
      // Set before the tree is built, so the proposed path stands even if the tree cannot be
      // filled.
      PLAT_SetControlText(dialog, PathEditId, base.c_str());
      const std::string folders = std::string("/") + InstallerSettings.makerName + "/" + InstallerSettings.productName;
      PLAT_SetControlText(dialog, PathFoldersId, folders.c_str());
      // SelectPathInTree walks down from the root item that FillDriveTree inserts, so the order
      // matters.
      if (FillDriveTree(dialog)) SelectPathInTree(dialog, base);
      break;
    }
    case PLAT_DialogSelectionChanged:
      if (control == PathTreeId) ShowSelectedPath(dialog, PathEditId, item);
      break;
    case PLAT_DialogItemExpanding:
      // Lists two levels, so that the directories now coming into view already have their own
      // children and can be expanded in turn. Items already present are found by name and not
      // added twice.
      if (control == PathTreeId) ExpandDirectoryItem(dialog, item);
      break;
    case PLAT_DialogClose:  // as Cancel: without an installation directory there is nothing to copy
      CancelSetup(dialog);
      break;
    case PLAT_DialogCommand:
      if (control == PathNextId) {
        // The field's text counts, not the tree's selection, so a path typed by hand is taken too.
        ChooseInstallationDirectory(PLAT_GetControlText(dialog, PathEditId));
        PLAT_EndDialog(dialog, PathNextId);
      }
      if (control == PathCancelId) CancelSetup(dialog);
      break;
  }
}

void CopyDialogProc(PLAT_Dialog *dialog, uint32_t notice, uint32_t control, PLAT_TreeItem, void *) {
  // There is no case for PLAT_DialogClose: closing does nothing here, and the button is the way to
  // stop the copy.
  switch (notice) {
    case PLAT_DialogInit:
      // The whole copy runs here; the dialog sees its messages between the chunks.
      SetupState.copyDialog = dialog;
      SetTitle(dialog);
      PLAT_SetControlText(dialog, CopyButtonId, "Cancel");
      // Shown explicitly, because the copy below runs before this notice returns.
      PLAT_ShowDialog(dialog);
      CopyProductFiles(dialog);
      // The run can end inside the copy, for instance by a confirmed Cancel. CopyCompleted then
      // stays 0 and the dialog is closed here.
      if (SetupState.ended) {
        PLAT_EndDialog(dialog, 0);
        break;
      }
      PLAT_SetControlText(dialog, CopyButtonId, "Next");
      CopyCompleted = 1;
      PLAT_EndDialog(dialog, CopyButtonId);
      break;
    case PLAT_DialogCommand:
      if (control != CopyButtonId) break;
      // During the copy this command arrives nested inside the PLAT_DialogInit case, through the
      // messages dispatched after each chunk.
      if (CopyCompleted) {
        PLAT_EndDialog(dialog, CopyButtonId);
      } else if (PLAT_MessageBox(BackgroundWindow(), BuildSetupTitle().c_str(),
                                 "Are you sure you want to canel installation ?",
                                 PLAT_BoxYesNoWarning) == PLAT_AnswerYes) {
        // Written before EndSetup, which normally does not return. If it does, the dialog is left
        // to the PLAT_DialogInit case, which sees SetupState.ended once the copy has unwound.
        WriteUninstallLog(UninstallLogOfUnfinishedRun);
        EndSetup(SetupExitCancelled);
      }
      break;
  }
}

void FinishDialogProc(PLAT_Dialog *dialog, uint32_t notice, uint32_t control, PLAT_TreeItem, void *) {
  switch (notice) {
    case PLAT_DialogInit:
      SetTitle(dialog);
      PLAT_SetControlText(dialog, FinishGroupEditId, InstallerSettings.makerName);
      PLAT_SetCheck(dialog, DesktopIconCheckId, 1);
      PLAT_SetCheck(dialog, ReadmeCheckId, 1);
      break;
    case PLAT_DialogClose:  // nothing of the finish is done
      // The run has not ended, so RunSetupSequence still writes the uninstall log; only
      // FinishInstallation is skipped.
      PLAT_EndDialog(dialog, 0);
      break;
    case PLAT_DialogCommand:
      if (control == DoneButtonId) {
        // The choices are read from the controls, so this must come before PLAT_EndDialog.
        FinishInstallation(PLAT_GetCheck(dialog, DesktopIconCheckId), PLAT_GetControlText(dialog, FinishGroupEditId),
                           PLAT_GetCheck(dialog, ReadmeCheckId));
        PLAT_EndDialog(dialog, DoneButtonId);
      }
      break;
  }
}

void RunSetupSequence() {
  // Runs one dialog to its end and tells whether the run goes on. The value the dialog ended with
  // is dropped: the steps below decide by SetupState and the two flags.
  auto run = [](uint32_t id, PLAT_DialogProcedure procedure) {
    PLAT_RunDialog(BackgroundWindow(), SetupDialogTemplate(id), procedure, nullptr);
    return !SetupState.ended;
  };
  if (!run(WelcomeDialogId, WelcomeDialogProc) || !run(LicenceDialogId, LicenceDialogProc)) return;
  // Reached with 0 after a rejection and also after the licence dialog was simply closed.
  if (!LicenceAccepted) return EndSetup(SetupExitCancelled);
  if (!run(PathDialogId, PathDialogProc)) return;
  if (SetupState.installationDirectory.empty()) return EndSetup(SetupExitCancelled);
  // The result is kept rather than tested at once, so that the dialog pointer is cleared on both
  // paths.
  const bool copied = run(CopyDialogId, CopyDialogProc);
  SetupState.copyDialog = nullptr;  // the dialog is gone
  if (!copied) return;
  // The dialog is over and the run has not ended, yet the copy did not complete: this counts as a
  // cancelled run, with the log of an unfinished one.
  if (!CopyCompleted) {
    WriteUninstallLog(UninstallLogOfUnfinishedRun);
    return EndSetup(SetupExitCancelled);
  }
  if (!run(FinishDialogId, FinishDialogProc)) return;
  // Comes last, after the finish dialog has done its work.
  WriteUninstallLog();
}

void SetupUseDialogs() {
  // Starts from the current interface and replaces four members; a fresh structure would lose the
  // end hook.
  SetupUserInterface ui = SetupGetUserInterface();
  ui.showError = ShowErrorBox;
  ui.showProgressLog = ShowProgressLog;
  ui.setProgressBars = SetProgressBars;
  ui.dispatchOneMessage = DispatchOneMessage;
  SetupSetUserInterface(ui);
}

uint32_t SetupMain() {
  // Cleared so that a second call in the same process, possible with an end hook that returns,
  // does not inherit the earlier answers.
  LicenceAccepted = CopyCompleted = 0;
  SetupUseDialogs();
  // The whole sequence runs inside this call, so the interface must be in place before it.
  const uint32_t created = CreateBackgroundWindow();
  // Only an end hook that returns (a test's) comes back here after the run ended.
  if (SetupState.ended) {
    // CancelSetup may already have destroyed the window, so DestroyBackgroundWindow has to bear a
    // second call.
    DestroyBackgroundWindow();
    return SetupState.exitCode;
  }
  // Tested after SetupState.ended, so that the exit code of a run that ended takes precedence over
  // a failed creation.
  if (!created) {
    DestroyBackgroundWindow();
    return SetupExitCancelled;
  }
  DestroyBackgroundWindow();
  return SetupExitDone;
}
