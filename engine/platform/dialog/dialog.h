// Windows, modal dialogs, message boxes and common controls for the setup program, on GTK 3: the
// background window that covers the screen and paints an off-screen picture, dialogs built from
// templates in dialog units with their own loops and procedures, control access, the tree view.
#pragma once
#include <cstdint>
#include <string>

// Opens the display; 0 when there is none. Every other call needs it.
uint32_t PLAT_InitDialogs();

// ---- Off-screen pictures and the background window ----

// A picture of 32-bit pixels 0x00RRGGBB, rows top-down.
struct PLAT_Surface;
PLAT_Surface *PLAT_CreateSurface(int width, int height);
void PLAT_FreeSurface(PLAT_Surface *surface);
int PLAT_SurfaceWidth(const PLAT_Surface *surface);
int PLAT_SurfaceHeight(const PLAT_Surface *surface);
// The first pixel of the row; the row holds PLAT_SurfaceWidth pixels.
uint32_t *PLAT_SurfaceRow(PLAT_Surface *surface, int y);
// Marks the surface as changed, so that what paints from it sees the new pixels.
void PLAT_SurfaceChanged(PLAT_Surface *surface);

// A window icon read from an image file, scaled to the size; null when the file holds no image.
struct PLAT_Icon;
PLAT_Icon *PLAT_LoadIcon(const char *fileName, int size);
void PLAT_FreeIcon(PLAT_Icon *icon);

// The screen's width and height in pixels.
void PLAT_GetScreenSize(int *width, int *height);

// A window without frame at 0, 0 of the size, with the title and the icon (none for null). It is
// created hidden, with an off-screen surface of its size that it paints from whenever it is
// exposed.
struct PLAT_Window;
PLAT_Window *PLAT_CreateWindow(const char *title, int width, int height, PLAT_Icon *icon);
PLAT_Surface *PLAT_WindowSurface(PLAT_Window *window);
// Shows the window and returns once it is on the screen and painted.
void PLAT_ShowWindow(PLAT_Window *window);
void PLAT_DestroyWindow(PLAT_Window *window);
std::string PLAT_GetWindowTitle(PLAT_Window *window);

// ---- Dialogs ----

enum : uint32_t {
  PLAT_ControlMultiLineEdit = 0,  // several lines, read-only, both scroll bars
  PLAT_ControlEdit,               // one line
  PLAT_ControlStatic,
  PLAT_ControlGroupBox,
  PLAT_ControlButton,
  PLAT_ControlDefaultButton,
  PLAT_ControlRadioButton,  // automatic; the radio buttons of a dialog form one group
  PLAT_ControlCheckBox,     // automatic
  PLAT_ControlTree,         // buttons, lines, lines at the root
  PLAT_ControlProgress      // range 0 to 100
};

// A control of a template: position and size in dialog units.
struct PLAT_ControlTemplate {
  uint32_t id;
  uint32_t kind;
  const char *text;
  int x, y, width, height;
};
struct PLAT_DialogTemplate {
  uint32_t id;
  const char *caption;
  int width, height;  // dialog units
  const PLAT_ControlTemplate *controls;
  uint32_t controlCount;
};

// What a dialog procedure is told.
enum : uint32_t {
  PLAT_DialogInit = 0,            // before the dialog's loop runs
  PLAT_DialogCommand,             // a button was pressed: control is its id
  PLAT_DialogClose,               // the dialog was asked to close (the window manager's close)
  PLAT_DialogSelectionChanged,    // tree control: item is the newly selected item
  PLAT_DialogItemExpanding        // tree control: item is about to be expanded
};
struct PLAT_Dialog;
typedef uint64_t PLAT_TreeItem;  // 0: none
constexpr PLAT_TreeItem PLAT_TreeRoot = ~(PLAT_TreeItem)0;
typedef void (*PLAT_DialogProcedure)(PLAT_Dialog *dialog, uint32_t notice, uint32_t control, PLAT_TreeItem item,
                                     void *parameter);

// Builds the dialog, centred on the screen and modal over the owner, calls the procedure with
// PLAT_DialogInit and runs the dialog's loop until PLAT_EndDialog; the dialog is then destroyed.
// Its window's role is "dialog" and the template's id (a message box's is "messagebox").
// Returns the result given to PLAT_EndDialog; -1 when the dialog could not be made.
intptr_t PLAT_RunDialog(PLAT_Window *owner, const PLAT_DialogTemplate *dialogTemplate,
                        PLAT_DialogProcedure procedure, void *parameter);
// Ends the dialog's loop (the procedure returns first).
void PLAT_EndDialog(PLAT_Dialog *dialog, intptr_t result);
// Shows the dialog before its loop runs (from the initialisation) and returns once it is shown.
void PLAT_ShowDialog(PLAT_Dialog *dialog);
uint32_t PLAT_GetDialogTemplateId(PLAT_Dialog *dialog);
void PLAT_SetDialogCaption(PLAT_Dialog *dialog, const char *caption);
std::string PLAT_GetDialogCaption(PLAT_Dialog *dialog);

// Control access; 0 (or empty) for a control the dialog does not have. Texts that are not UTF-8
// are taken as Windows-1252.
uint32_t PLAT_SetControlText(PLAT_Dialog *dialog, uint32_t id, const char *text);
std::string PLAT_GetControlText(PLAT_Dialog *dialog, uint32_t id);
uint32_t PLAT_SetCheck(PLAT_Dialog *dialog, uint32_t id, uint32_t checked);
uint32_t PLAT_GetCheck(PLAT_Dialog *dialog, uint32_t id);
uint32_t PLAT_SetProgress(PLAT_Dialog *dialog, uint32_t id, uint32_t position);
uint32_t PLAT_GetProgress(PLAT_Dialog *dialog, uint32_t id);
// Multi-line edit: its lines; scrolls its view down by the lines (up for fewer than 0); the line
// wholly in view at the top once it is laid out.
uint32_t PLAT_GetEditLineCount(PLAT_Dialog *dialog, uint32_t id);
uint32_t PLAT_ScrollEdit(PLAT_Dialog *dialog, uint32_t id, int lines);
int PLAT_GetEditFirstVisibleLine(PLAT_Dialog *dialog, uint32_t id);
uint32_t PLAT_FocusControl(PLAT_Dialog *dialog, uint32_t id);

// As a user does it: presses a button (its command reaches the procedure), asks the dialog to
// close as the window manager does.
uint32_t PLAT_ClickButton(PLAT_Dialog *dialog, uint32_t id);
void PLAT_CloseDialog(PLAT_Dialog *dialog);

// Message boxes: modal over the owner (none for null), with the caption; the answer is the
// button pressed. They are dialogs too: their buttons carry the answers as ids.
enum : uint32_t { PLAT_BoxOk = 0, PLAT_BoxYesNoWarning = 1 };
enum : uint32_t { PLAT_AnswerOk = 1, PLAT_AnswerYes = 6, PLAT_AnswerNo = 7 };
constexpr uint32_t PLAT_MessageBoxTemplateId = 0xFFFFFFFF;
uint32_t PLAT_MessageBox(PLAT_Window *owner, const char *caption, const char *text, uint32_t kind);

// Takes at most one waiting message of the program's thread and dispatches it.
void PLAT_DispatchOneMessage();

// Called once for every dialog and message box, as soon as its loop (or the message pump while
// its initialisation runs) takes waiting messages after it is shown: for programs that drive the
// dialogs themselves. Null removes it.
typedef void (*PLAT_DialogObserver)(PLAT_Dialog *dialog, void *parameter);
void PLAT_SetDialogObserver(PLAT_DialogObserver observer, void *parameter);

// ---- Tree control ----

// Inserts an item with the text below the parent (PLAT_TreeRoot for the top), sorted by text;
// 0 on failure.
PLAT_TreeItem PLAT_TreeInsertSorted(PLAT_Dialog *dialog, uint32_t id, PLAT_TreeItem parent, const char *text);
PLAT_TreeItem PLAT_TreeFirstChild(PLAT_Dialog *dialog, uint32_t id, PLAT_TreeItem item);
PLAT_TreeItem PLAT_TreeNextSibling(PLAT_Dialog *dialog, uint32_t id, PLAT_TreeItem item);
// The first child whose text equals the text, letter case included; 0 for none.
PLAT_TreeItem PLAT_TreeFindChild(PLAT_Dialog *dialog, uint32_t id, PLAT_TreeItem parent, const char *text);
PLAT_TreeItem PLAT_TreeParent(PLAT_Dialog *dialog, uint32_t id, PLAT_TreeItem item);
uint32_t PLAT_TreeGetText(PLAT_Dialog *dialog, uint32_t id, PLAT_TreeItem item, std::string *text);
// Expanding tells the procedure first (PLAT_DialogItemExpanding), as a user's expansion does.
uint32_t PLAT_TreeExpand(PLAT_Dialog *dialog, uint32_t id, PLAT_TreeItem item);
uint32_t PLAT_TreeCollapse(PLAT_Dialog *dialog, uint32_t id, PLAT_TreeItem item);
uint32_t PLAT_TreeEnsureVisible(PLAT_Dialog *dialog, uint32_t id, PLAT_TreeItem item);
// Selecting tells the procedure (PLAT_DialogSelectionChanged) when the selection changes.
uint32_t PLAT_TreeSelect(PLAT_Dialog *dialog, uint32_t id, PLAT_TreeItem item);
PLAT_TreeItem PLAT_TreeGetSelection(PLAT_Dialog *dialog, uint32_t id);
