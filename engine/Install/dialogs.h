// The five dialogs of the setup run, their procedures, the sequence that leads through them and
// the program's main routine.
#pragma once
#include <cstdint>

#include "platform/dialog/dialog.h"

// The dialogs and their controls.
enum : uint32_t {
  CopyDialogId = 100, CopyLogEditId = 101, CopyButtonId = 102, FileGroupId = 105, FileProgressId = 106,
  TotalGroupId = 107, TotalProgressId = 108,
  LicenceDialogId = 140, LicenceEditId = 141, AcceptRadioId = 142, RejectRadioId = 143, ConfirmButtonId = 144,
  WelcomeDialogId = 160, WelcomeGroupId = 161, WelcomeTextId = 162, WelcomeNextId = 163, WelcomeCancelId = 164,
  PathDialogId = 180, PathGroupId = 181, PathEditId = 182, PathTreeId = 183, PathNextId = 184, PathFoldersId = 185,
  PathCancelId = 186,
  FinishDialogId = 200, FinishGroupId = 201, FinishGroupEditId = 202, DesktopIconCheckId = 203,
  ReadmeCheckId = 204, DoneButtonId = 205
};

// The dialog's template; null for an id that is none of the five.
const PLAT_DialogTemplate *SetupDialogTemplate(uint32_t id);

void WelcomeDialogProc(PLAT_Dialog *dialog, uint32_t notice, uint32_t control, PLAT_TreeItem item, void *);
void LicenceDialogProc(PLAT_Dialog *dialog, uint32_t notice, uint32_t control, PLAT_TreeItem item, void *);
void PathDialogProc(PLAT_Dialog *dialog, uint32_t notice, uint32_t control, PLAT_TreeItem item, void *);
void CopyDialogProc(PLAT_Dialog *dialog, uint32_t notice, uint32_t control, PLAT_TreeItem item, void *);
void FinishDialogProc(PLAT_Dialog *dialog, uint32_t notice, uint32_t control, PLAT_TreeItem item, void *);

// The error box, the progress log and the copy dialog's bars on the dialogs; the end of the
// program stays as it was set.
void SetupUseDialogs();
// The dialogs in their order; runs inside the background window's creation once it shows.
void RunSetupSequence();
// The setup program: the background window with the whole sequence; the exit code.
uint32_t SetupMain();
