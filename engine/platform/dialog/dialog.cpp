// The setup program's windows on GTK 3: a frameless window painted from a cairo image surface;
// dialogs as modal GtkWindows holding a GtkFixed, each control placed from its template in dialog
// units (converted with the default font's metrics, as dialog units are defined); a loop of its own
// per dialog; message boxes as GtkMessageDialogs; the tree control as a GtkTreeView over a
// GtkTreeStore whose rows carry an item id.
#include "platform/dialog/dialog.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

struct PLAT_Surface {
  cairo_surface_t *surface;
};

struct PLAT_Icon {
  GdkPixbuf *pixbuf;
};

// Owns its surface: PLAT_DestroyWindow frees both, the widget first.
struct PLAT_Window {
  GtkWidget *window;
  PLAT_Surface *surface;
  // Set by the first draw and not cleared again; PLAT_ShowWindow waits for it.
  bool painted = false;
};

namespace {

// One control of a dialog. FindControl hands out pointers into the dialog's vector of these; they
// hold because the vector grows only while BuildDialog runs.
struct Control {
  uint32_t id = 0;
  uint32_t kind = 0;
  GtkWidget *outer = nullptr;  // what the layout places
  GtkWidget *inner = nullptr;  // the text view, tree view or the control itself
  // Counted from 0 and kept within the text by PLAT_ScrollEdit. It is the line last asked for; the
  // user's own scrolling does not change it.
  int topLine = 0;   // multi-line edit: the line scrolled to the top
  // Tree control: the store's rows (their iterators persist while the rows exist), each item's
  // text and parent, and each parent's children in the tree's order.
  struct Item {
    GtkTreeIter iter;
    std::string text;
    // 0 for an item at the top level, not PLAT_TreeRoot; PLAT_TreeNextSibling turns it back into
    // the key of the children map.
    PLAT_TreeItem parent;
  };
  // Borrowed: the tree view holds the one reference, so the store lives as long as the view does.
  GtkTreeStore *store = nullptr;
  std::unordered_map<PLAT_TreeItem, Item> items;
  // Top-level items are under the key PLAT_TreeRoot. Each vector has the same order as the rows in
  // the store, since PLAT_TreeInsertSorted uses one index for both.
  std::unordered_map<PLAT_TreeItem, std::vector<PLAT_TreeItem>> children;
  // Starts at 1 because 0 is the answer for "no item" in the tree functions.
  PLAT_TreeItem nextItem = 1;
};

}  // namespace

// The state of a template dialog or of a message box. A message box has no controls and no
// procedure, so functions that look for a control by id find none in it.
struct PLAT_Dialog {
  uint32_t templateId = 0;
  GtkWidget *window = nullptr;
  std::vector<Control> controls;
  // Still null while BuildDialog runs, so signals raised by the building reach nobody.
  PLAT_DialogProcedure procedure = nullptr;
  void *parameter = nullptr;
  // Set once, by PLAT_EndDialog. It stops RunLoop, silences Tell and fixes the result.
  bool ended = false;
  intptr_t result = 0;
  bool shown = false;
  // Set when the observer is called, so that it sees each dialog at most once.
  bool observed = false;
  bool messageBox = false;
};

namespace {

// Stays false when GTK could not start, so a later PLAT_InitDialogs tries again.
bool Initialised = false;
PLAT_DialogObserver Observer = nullptr;
void *ObserverParameter = nullptr;
// The dialogs that exist: a queued call for a dialog that went meanwhile finds it missing.
std::vector<PLAT_Dialog *> LiveDialogs;

// Compares the pointer without following it, so it can be asked about a dialog that is already
// deleted.
bool IsLive(PLAT_Dialog *dialog) { return std::find(LiveDialogs.begin(), LiveDialogs.end(), dialog) != LiveDialogs.end(); }

// The text as UTF-8: texts that are not UTF-8 already are read as Windows-1252.
std::string Utf8(const char *text) {
  if (!text) return std::string();
  if (g_utf8_validate(text, -1, nullptr)) return text;
  // A lone byte E9, for example, is not valid UTF-8 and becomes the two bytes C3 A9. The
  // conversion gives null for a byte that Windows-1252 leaves undefined; the next line then
  // replaces the invalid bytes instead of losing the whole text.
  gchar *converted = g_convert(text, -1, "UTF-8", "WINDOWS-1252", nullptr, nullptr, nullptr);
  if (!converted) converted = g_utf8_make_valid(text, -1);
  std::string result = converted;
  // Both ways of converting return a new GLib string, which is released here after the copy.
  g_free(converted);
  return result;
}

// Takes what is waiting, without blocking, until the condition holds or ten seconds passed.
template <typename Condition>
void PumpUntil(Condition condition) {
  // In microseconds of the monotonic clock, so a change of the system time neither shortens nor
  // stretches the wait. Callers are not told whether the condition held or the time ran out.
  const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!condition() && g_get_monotonic_time() < end) {
    if (!gtk_main_iteration_do(FALSE)) continue;
    // With nothing waiting, a sleep of one millisecond keeps the wait from using the processor
    // without pause.
    if (!gtk_events_pending()) g_usleep(1000);
  }
}

// A null dialog gives null, which lets the public functions pass theirs on unchecked. Of controls
// with the same id the first in the template counts.
Control *FindControl(PLAT_Dialog *dialog, uint32_t id) {
  if (!dialog) return nullptr;
  for (Control &c : dialog->controls)
    if (c.id == id) return &c;
  return nullptr;
}

// A control of another kind counts as missing, so that the callers' GTK casts fit the widget they
// get. Only the first control with the id is looked at.
Control *FindKind(PLAT_Dialog *dialog, uint32_t id, std::initializer_list<uint32_t> kinds) {
  Control *c = FindControl(dialog, id);
  if (!c || std::find(kinds.begin(), kinds.end(), c->kind) == kinds.end()) return nullptr;
  return c;
}

// ---- The observer: once per dialog, from the loop, once it is shown ----

gboolean ObserveDialog(gpointer data) {
  PLAT_Dialog *dialog = static_cast<PLAT_Dialog *>(data);
  // IsLive has to come first: the idle call may run after the dialog was deleted, and the other
  // tests read its fields.
  if (IsLive(dialog) && !dialog->ended && !dialog->observed && Observer) {
    // Marked before the call, so that another queued call taken while the observer runs finds the
    // work done.
    dialog->observed = true;
    Observer(dialog, ObserverParameter);
  }
  // Takes the idle source away after one run; otherwise it would be called again and again.
  return G_SOURCE_REMOVE;
}

void ScheduleObserver(PLAT_Dialog *dialog) {
  // Queued rather than called, so the observer runs from a loop and not inside ShowAndWait. A
  // dialog shown while no observer is set gets none later, for it is scheduled at its showing
  // alone.
  if (Observer && !dialog->observed) g_idle_add(ObserveDialog, dialog);
}

// ---- Background window ----

gboolean PaintWindow(GtkWidget *, cairo_t *cr, gpointer data) {
  PLAT_Window *window = static_cast<PLAT_Window *>(data);
  // The surface's top left pixel lands on the drawing area's, without scaling.
  cairo_set_source_surface(cr, window->surface->surface, 0, 0);
  cairo_paint(cr);
  window->painted = true;
  // Ends the drawing here: no further handler paints over the picture.
  return TRUE;
}

// ---- Dialog units ----

// The dialog's base units: the default font's average character width and its height.
void BaseUnits(GtkWidget *widget, int *unitX, int *unitY) {
  PangoLayout *layout = gtk_widget_create_pango_layout(widget, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int width = 0, height = 0;
  // The text has 52 letters. Its width divided by 26, plus one, halved, is the rounded average:
  // 364 pixels give 14, then 7 for a letter. The floor of 1 keeps the layout from collapsing to
  // nothing when the font measures as zero.
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  *unitX = std::max(1, (width / 26 + 1) / 2);
  *unitY = std::max(1, height);
}

// ---- Dialog signals ----

struct Signal {
  PLAT_Dialog *dialog;
  uint32_t id;
};

Signal *NewSignal(PLAT_Dialog *dialog, uint32_t id) { return new Signal{dialog, id}; }
void FreeSignal(gpointer data, GClosure *) { delete static_cast<Signal *>(data); }

// The single way from GTK signals to the dialog's procedure. After the end it stays silent, so
// signals that the widgets raise while they are destroyed are dropped.
void Tell(PLAT_Dialog *dialog, uint32_t notice, uint32_t id, PLAT_TreeItem item) {
  if (dialog->procedure && !dialog->ended) dialog->procedure(dialog, notice, id, item, dialog->parameter);
}

void ButtonClicked(GtkButton *, gpointer data) {
  Signal *s = static_cast<Signal *>(data);
  Tell(s->dialog, PLAT_DialogCommand, s->id, 0);
}

gboolean DialogDeleted(GtkWidget *, GdkEvent *, gpointer data) {
  PLAT_Dialog *dialog = static_cast<PLAT_Dialog *>(data);
  // Id and item are 0 because the notice concerns the dialog as a whole.
  Tell(dialog, PLAT_DialogClose, 0, 0);
  return TRUE;  // the procedure decides; the window stays until the dialog ends
}

// Column 1 of the store holds the item id that PLAT_TreeInsertSorted put there; the -1 ends the
// list of columns.
PLAT_TreeItem ItemOfIter(GtkTreeModel *model, GtkTreeIter *iter) {
  guint64 item = 0;
  gtk_tree_model_get(model, iter, 1, &item, -1);
  return item;
}

gboolean TreeExpanding(GtkTreeView *view, GtkTreeIter *iter, GtkTreePath *, gpointer data) {
  Signal *s = static_cast<Signal *>(data);
  // The notice comes before the row opens, so the procedure can still add children.
  // PLAT_TreeExpand brings it as well, since it has the view expand the row.
  Tell(s->dialog, PLAT_DialogItemExpanding, s->id, ItemOfIter(gtk_tree_view_get_model(view), iter));
  return FALSE;  // the expansion goes on
}

void TreeSelectionChanged(GtkTreeSelection *selection, gpointer data) {
  Signal *s = static_cast<Signal *>(data);
  GtkTreeModel *model = nullptr;
  GtkTreeIter iter;
  // An empty selection is told as item 0. GTK may raise this signal when nothing changed, so the
  // procedure can hear of the same item twice.
  PLAT_TreeItem item = gtk_tree_selection_get_selected(selection, &model, &iter) ? ItemOfIter(model, &iter) : 0;
  Tell(s->dialog, PLAT_DialogSelectionChanged, s->id, item);
}

// A Windows edit scrolls until its last line stands at the top: room below the text for one view.
void KeepLastLineScrollable(GtkWidget *view, GdkRectangle *allocation, gpointer) {
  // Setting the margin asks for a new layout, which allocates a size again; the comparison ends
  // that circle once margin and height agree.
  if (gtk_text_view_get_bottom_margin(GTK_TEXT_VIEW(view)) != allocation->height)
    gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(view), allocation->height);
}

// ---- Building a dialog from its template ----

Control MakeControl(PLAT_Dialog *dialog, const PLAT_ControlTemplate &t, GtkWidget **firstRadio) {
  Control c;
  c.id = t.id;
  c.kind = t.kind;
  c.outer = c.inner = nullptr;
  const std::string text = Utf8(t.text ? t.text : "");
  switch (t.kind) {
    case PLAT_ControlMultiLineEdit: {
      c.inner = gtk_text_view_new();
      gtk_text_view_set_editable(GTK_TEXT_VIEW(c.inner), FALSE);
      gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(c.inner), GTK_WRAP_NONE);
      g_signal_connect(c.inner, "size-allocate", G_CALLBACK(KeepLastLineScrollable), nullptr);
      // The scrolled window is what gets placed and sized, while text, focus and scrolling go to
      // the text view inside it. The tree below is built in the same way.
      c.outer = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(c.outer), GTK_POLICY_ALWAYS, GTK_POLICY_ALWAYS);
      gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(c.outer), GTK_SHADOW_IN);
      gtk_container_add(GTK_CONTAINER(c.outer), c.inner);
      gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(c.inner)), text.c_str(), -1);
      break;
    }
    case PLAT_ControlEdit:
      c.outer = c.inner = gtk_entry_new();
      // Enter in the entry presses the window's default button, which BuildDialog sets.
      gtk_entry_set_activates_default(GTK_ENTRY(c.inner), TRUE);
      gtk_entry_set_text(GTK_ENTRY(c.inner), text.c_str());
      break;
    case PLAT_ControlStatic:
      c.outer = c.inner = gtk_label_new(text.c_str());
      gtk_label_set_xalign(GTK_LABEL(c.inner), 0.0f);
      gtk_label_set_yalign(GTK_LABEL(c.inner), 0.0f);
      // A wrapped label would still ask for a width that suits its text. Together with the limit
      // of one character two lines down, wrapping lets the size from the template decide where
      // lines break.
      gtk_label_set_line_wrap(GTK_LABEL(c.inner), TRUE);
      gtk_label_set_line_wrap_mode(GTK_LABEL(c.inner), PANGO_WRAP_WORD_CHAR);
      gtk_label_set_max_width_chars(GTK_LABEL(c.inner), 1);
      break;
    case PLAT_ControlGroupBox:
      c.outer = c.inner = gtk_frame_new(text.c_str());
      break;
    case PLAT_ControlButton:
    case PLAT_ControlDefaultButton:
      c.outer = c.inner = gtk_button_new_with_label(text.c_str());
      g_signal_connect_data(c.inner, "clicked", G_CALLBACK(ButtonClicked), NewSignal(dialog, t.id), FreeSignal,
                            GConnectFlags(0));
      // Has to be set before BuildDialog makes the button the window's default, since GTK takes
      // only a widget that can be one.
      if (t.kind == PLAT_ControlDefaultButton) gtk_widget_set_can_default(c.inner, TRUE);
      break;
    case PLAT_ControlRadioButton:
      // All radio buttons of a dialog form a single group, whatever stands between them in the
      // template: checking one unchecks the others.
      c.outer = c.inner = *firstRadio ? gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(*firstRadio), text.c_str())
                                      : gtk_radio_button_new_with_label(nullptr, text.c_str());
      if (!*firstRadio) *firstRadio = c.inner;
      break;
    // Neither check boxes nor radio buttons have a signal connected, so the procedure hears
    // nothing of a change and reads the state with PLAT_GetCheck.
    case PLAT_ControlCheckBox:
      c.outer = c.inner = gtk_check_button_new_with_label(text.c_str());
      break;
    case PLAT_ControlTree: {
      // Column 0 is the text shown, column 1 the item id, which no view column displays.
      c.store = gtk_tree_store_new(2, G_TYPE_STRING, G_TYPE_UINT64);
      c.inner = gtk_tree_view_new_with_model(GTK_TREE_MODEL(c.store));
      g_object_unref(c.store);  // the view holds it
      GtkTreeView *view = GTK_TREE_VIEW(c.inner);
      gtk_tree_view_set_headers_visible(view, FALSE);
      gtk_tree_view_set_enable_tree_lines(view, TRUE);
      gtk_tree_view_set_enable_search(view, FALSE);
      gtk_tree_view_insert_column_with_attributes(view, -1, "", gtk_cell_renderer_text_new(), "text", 0, nullptr);
      // The two connections get a Signal each, because each of them frees its own.
      g_signal_connect_data(c.inner, "test-expand-row", G_CALLBACK(TreeExpanding), NewSignal(dialog, t.id),
                            FreeSignal, GConnectFlags(0));
      g_signal_connect_data(gtk_tree_view_get_selection(view), "changed", G_CALLBACK(TreeSelectionChanged),
                            NewSignal(dialog, t.id), FreeSignal, GConnectFlags(0));
      c.outer = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(c.outer), GTK_SHADOW_IN);
      gtk_container_add(GTK_CONTAINER(c.outer), c.inner);
      break;
    }
    case PLAT_ControlProgress:
      c.outer = c.inner = gtk_progress_bar_new();
      break;
    // An unknown kind leaves outer null, and BuildDialog skips the entry.
    default:
      break;
  }
  return c;
}

// Builds the window and its controls but shows nothing. The caller sets the procedure and its
// parameter afterwards and gives the dialog back through DestroyDialog.
PLAT_Dialog *BuildDialog(PLAT_Window *owner, const PLAT_DialogTemplate *t) {
  PLAT_Dialog *dialog = new PLAT_Dialog;
  dialog->templateId = t->id;
  GtkWidget *window = dialog->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), Utf8(t->caption).c_str());
  gtk_window_set_modal(GTK_WINDOW(window), TRUE);
  if (owner) gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(owner->window));
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  // Asks for a window without a close button. A delete event can still come, for instance from
  // PLAT_CloseDialog, and DialogDeleted takes it.
  gtk_window_set_deletable(GTK_WINDOW(window), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
  // Its role names its template, for programs that find dialogs of the same caption apart.
  gtk_window_set_role(GTK_WINDOW(window), ("dialog" + std::to_string(t->id)).c_str());
  g_signal_connect(window, "delete-event", G_CALLBACK(DialogDeleted), dialog);

  int unitX = 1, unitY = 1;
  BaseUnits(window, &unitX, &unitY);
  // A base equal to unitX is divided by 4, another by 8, with half the divisor added to round.
  // With units of 7 and 16 pixels, a width of 50 gives (350 + 2) / 4 = 88 and a height of 14 gives
  // (224 + 4) / 8 = 28. The product is taken in 64 bits so that it cannot overflow.
  auto px = [&](int units, int base) { return (int)(((int64_t)units * base + (base == unitX ? 2 : 4)) / (base == unitX ? 4 : 8)); };
  GtkWidget *fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, px(t->width, unitX), px(t->height, unitY));
  gtk_container_add(GTK_CONTAINER(window), fixed);

  GtkWidget *firstRadio = nullptr;
  GList *focusChain = nullptr;
  for (uint32_t i = 0; i < t->controlCount; i++) {
    const PLAT_ControlTemplate &ct = t->controls[i];
    Control c = MakeControl(dialog, ct, &firstRadio);
    // An entry of unknown kind is left out altogether, so a later search for its id finds nothing.
    if (!c.outer) continue;
    // A size request is a minimum: a widget that needs more room than the template gives still
    // gets it.
    gtk_widget_set_size_request(c.outer, px(ct.width, unitX), px(ct.height, unitY));
    gtk_fixed_put(GTK_FIXED(fixed), c.outer, px(ct.x, unitX), px(ct.y, unitY));
    // With several default buttons in a template the last one stands.
    if (ct.kind == PLAT_ControlDefaultButton) gtk_window_set_default(GTK_WINDOW(window), c.inner);
    focusChain = g_list_append(focusChain, c.outer);
    // Moving the entry leaves its widgets where they are; the signal handlers do not refer to it.
    dialog->controls.push_back(std::move(c));
  }
  // The keyboard goes from control to control in the template's order.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_container_set_focus_chain(GTK_CONTAINER(fixed), focusChain);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_list_free(focusChain);
  // The radio buttons start with none checked, as a template's do.
  for (Control &c : dialog->controls)
    if (c.kind == PLAT_ControlRadioButton) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c.inner), FALSE);
  // From here on IsLive finds the dialog; DestroyDialog takes it out again.
  LiveDialogs.push_back(dialog);
  return dialog;
}

void DestroyDialog(PLAT_Dialog *dialog) {
  // Out of the list first, so that a queued observer call finds the dialog missing. The widgets go
  // next, while the structure that their handlers read still exists, and the structure goes last.
  LiveDialogs.erase(std::remove(LiveDialogs.begin(), LiveDialogs.end(), dialog), LiveDialogs.end());
  if (dialog->window) gtk_widget_destroy(dialog->window);
  delete dialog;
}

// The first control in the template's order that takes the keyboard.
void FocusFirstControl(PLAT_Dialog *dialog) {
  // Focus that the procedure gave during PLAT_DialogInit is kept.
  if (gtk_window_get_focus(GTK_WINDOW(dialog->window))) return;
  for (Control &c : dialog->controls) {
    // Labels and frames cannot take the focus and are passed over.
    if (gtk_widget_get_can_focus(c.inner) && gtk_widget_get_sensitive(c.inner)) {
      gtk_widget_grab_focus(c.inner);
      return;
    }
  }
}

// Reached from PLAT_ShowDialog, PLAT_RunDialog and PLAT_MessageBox; the first call for a dialog
// does the work and later ones return at once.
void ShowAndWait(PLAT_Dialog *dialog) {
  if (dialog->shown) return;
  // Set before events are taken below, because a handler run there may ask for the dialog to be
  // shown again.
  dialog->shown = true;
  gtk_widget_show_all(dialog->window);
  FocusFirstControl(dialog);
  // Events are dispatched during this wait, so the procedure can be called before the function
  // returns.
  PumpUntil([&] { return gtk_widget_get_mapped(dialog->window); });
  ScheduleObserver(dialog);
}

// Runs the dialog's loop until it ends.
void RunLoop(PLAT_Dialog *dialog) {
  while (!dialog->ended) gtk_main_iteration_do(TRUE);
}

// ---- Tree items ----

bool ItemIter(Control *c, PLAT_TreeItem item, GtkTreeIter *iter) {
  // The iterator is copied out, and it is left untouched when the item is unknown.
  auto found = c->items.find(item);
  if (found == c->items.end()) return false;
  *iter = found->second.iter;
  return true;
}

// Tree text order: letter case ignored first, then exact.
int CompareText(const std::string &a, const std::string &b) {
  // Folding covers ASCII letters alone; other letters compare by their bytes. "abc" stands before
  // "ABD" because folding decides, while "ABC" stands before "abc" because the exact comparison
  // breaks the tie. Different texts thus never compare equal, and the searches below rely on that.
  const int folded = g_ascii_strcasecmp(a.c_str(), b.c_str());
  return folded ? folded : a.compare(b);
}

// Where in the parent's children the item stands; null when it is none of them.
std::vector<PLAT_TreeItem>::iterator Position(Control *c, std::vector<PLAT_TreeItem> &siblings, PLAT_TreeItem item) {
  // The item must be known, since the lookup would otherwise create an empty entry; the caller
  // checks this.
  const std::string &text = c->items[item].text;
  // Finds the first sibling of the same text by halving; the walk after it passes others with
  // equal text until the id matches. The end of the vector stands for "not found".
  auto at = std::lower_bound(siblings.begin(), siblings.end(), text, [c](PLAT_TreeItem other, const std::string &t) {
    return CompareText(c->items[other].text, t) < 0;
  });
  while (at != siblings.end() && *at != item) ++at;
  return at;
}

}  // namespace

uint32_t PLAT_InitDialogs() {
  // This form of the start reports a missing display as false, where plain gtk_init would end the
  // program.
  if (!Initialised) Initialised = gtk_init_check(nullptr, nullptr);
  return Initialised ? 1 : 0;
}

// ---- Surfaces, icons, the screen, the background window ----

PLAT_Surface *PLAT_CreateSurface(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  // One 32-bit word a pixel with the top byte unused, which is why PLAT_SurfaceRow can hand out
  // rows of uint32_t.
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  // Cairo reports a failure through the surface's status and not by a null pointer.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return new PLAT_Surface{surface};
}

// Not for a surface from PLAT_WindowSurface, which its window frees.
void PLAT_FreeSurface(PLAT_Surface *surface) {
  if (!surface) return;
  cairo_surface_destroy(surface->surface);
  delete surface;
}

int PLAT_SurfaceWidth(const PLAT_Surface *surface) { return cairo_image_surface_get_width(surface->surface); }
int PLAT_SurfaceHeight(const PLAT_Surface *surface) { return cairo_image_surface_get_height(surface->surface); }

// y must lie between 0 and the height less one; it is not checked. After writing to the row, call
// PLAT_SurfaceChanged before cairo draws from the surface again.
uint32_t *PLAT_SurfaceRow(PLAT_Surface *surface, int y) {
  // Finishes drawing that cairo may still hold back, so that the memory shows the current picture.
  cairo_surface_flush(surface->surface);
  unsigned char *data = cairo_image_surface_get_data(surface->surface);
  // The stride counts bytes, so it is added before the cast: at a stride of 400, row 3 starts 1200
  // bytes in.
  return reinterpret_cast<uint32_t *>(data + (size_t)y * (size_t)cairo_image_surface_get_stride(surface->surface));
}

// Makes cairo forget what it cached of the pixels. It asks for no redraw: a window shows the
// change when it is next drawn.
void PLAT_SurfaceChanged(PLAT_Surface *surface) { cairo_surface_mark_dirty(surface->surface); }

PLAT_Icon *PLAT_LoadIcon(const char *fileName, int size) {
  // FALSE gives up the picture's proportions: it is stretched to a square of the size asked for. A
  // file that cannot be read gives null, without the reason.
  GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file_at_scale(fileName, size, size, FALSE, nullptr);
  return pixbuf ? new PLAT_Icon{pixbuf} : nullptr;
}

void PLAT_FreeIcon(PLAT_Icon *icon) {
  if (!icon) return;
  // Drops this structure's reference; a window that was given the icon holds its own.
  g_object_unref(icon->pixbuf);
  delete icon;
}

void PLAT_GetScreenSize(int *width, int *height) {
  *width = *height = 0;
  GdkDisplay *display = gdk_display_get_default();
  if (!display) return;
  GdkMonitor *monitor = gdk_display_get_primary_monitor(display);
  // Not every display names a primary monitor; the first one stands in. With no monitor at all
  // both sizes stay 0.
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  *width = area.width;
  *height = area.height;
}

PLAT_Window *PLAT_CreateWindow(const char *title, int width, int height, PLAT_Icon *icon) {
  // Widgets must not be created before GTK has started.
  if (!Initialised) return nullptr;
  PLAT_Surface *surface = PLAT_CreateSurface(width, height);
  if (!surface) return nullptr;
  // The window takes over the surface. Nothing is shown yet, so the caller can draw into it before
  // PLAT_ShowWindow.
  PLAT_Window *window = new PLAT_Window{gtk_window_new(GTK_WINDOW_TOPLEVEL), surface};
  GtkWindow *w = GTK_WINDOW(window->window);
  gtk_window_set_title(w, Utf8(title).c_str());
  gtk_window_set_decorated(w, FALSE);
  gtk_window_move(w, 0, 0);
  gtk_window_set_default_size(w, width, height);
  gtk_window_set_resizable(w, FALSE);
  if (icon) gtk_window_set_icon(w, icon->pixbuf);
  GtkWidget *area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, width, height);
  g_signal_connect(area, "draw", G_CALLBACK(PaintWindow), window);
  gtk_container_add(GTK_CONTAINER(w), area);
  // Closing it is not a way out of the setup run: the dialogs lead it.
  g_signal_connect(window->window, "delete-event", G_CALLBACK(gtk_true), nullptr);
  return window;
}

// The surface remains the window's and is valid until PLAT_DestroyWindow.
PLAT_Surface *PLAT_WindowSurface(PLAT_Window *window) { return window ? window->surface : nullptr; }

void PLAT_ShowWindow(PLAT_Window *window) {
  if (!window) return;
  gtk_widget_show_all(window->window);
  // Returns once the picture was drawn, or after the time limit. A second call finds the mark set
  // and does not wait.
  PumpUntil([&] { return window->painted; });
}

void PLAT_DestroyWindow(PLAT_Window *window) {
  if (!window) return;
  // The widget goes first, because its draw handler reads the surface and the structure freed
  // after it.
  gtk_widget_destroy(window->window);
  PLAT_FreeSurface(window->surface);
  delete window;
  // What the window's end leaves waiting is taken now.
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

std::string PLAT_GetWindowTitle(PLAT_Window *window) {
  const gchar *title = window ? gtk_window_get_title(GTK_WINDOW(window->window)) : nullptr;
  return title ? title : "";
}

// ---- Dialogs ----

intptr_t PLAT_RunDialog(PLAT_Window *owner, const PLAT_DialogTemplate *dialogTemplate, PLAT_DialogProcedure procedure,
                        void *parameter) {
  // -1 says that no dialog was run; a procedure that ends its dialog with -1 looks the same to the
  // caller.
  if (!Initialised || !dialogTemplate) return -1;
  PLAT_Dialog *dialog = BuildDialog(owner, dialogTemplate);
  dialog->procedure = procedure;
  dialog->parameter = parameter;
  // Called before the window is shown, so the procedure can fill the controls first. It may also
  // show the dialog itself or end it.
  if (procedure) procedure(dialog, PLAT_DialogInit, 0, 0, parameter);
  // A dialog ended during its PLAT_DialogInit skips the showing and the loop.
  if (!dialog->ended) {
    ShowAndWait(dialog);
    RunLoop(dialog);
  }
  // Read before DestroyDialog deletes the structure.
  const intptr_t result = dialog->result;
  DestroyDialog(dialog);
  return result;
}

void PLAT_EndDialog(PLAT_Dialog *dialog, intptr_t result) {
  // The first end counts; the result of a later call is dropped.
  if (!dialog || dialog->ended) return;
  dialog->ended = true;
  dialog->result = result;
  // Hidden and not destroyed, because the call often comes from a handler of this very window. The
  // function that runs the loop destroys it afterwards.
  gtk_widget_hide(dialog->window);
  // RunLoop may be blocked waiting for an event; this wakes it so that it looks at the end mark
  // again.
  g_main_context_wakeup(nullptr);
}

void PLAT_ShowDialog(PLAT_Dialog *dialog) {
  // Lets a procedure show its dialog while it still handles PLAT_DialogInit; the showing in
  // PLAT_RunDialog then does nothing more.
  if (dialog && !dialog->ended) ShowAndWait(dialog);
}

uint32_t PLAT_GetDialogTemplateId(PLAT_Dialog *dialog) { return dialog ? dialog->templateId : 0; }

void PLAT_SetDialogCaption(PLAT_Dialog *dialog, const char *caption) {
  if (dialog) gtk_window_set_title(GTK_WINDOW(dialog->window), Utf8(caption).c_str());
}

std::string PLAT_GetDialogCaption(PLAT_Dialog *dialog) {
  const gchar *title = dialog ? gtk_window_get_title(GTK_WINDOW(dialog->window)) : nullptr;
  return title ? title : "";
}

// 0 when there is no such control or its kind carries no text, as the tree and the progress bar do
// not.
uint32_t PLAT_SetControlText(PLAT_Dialog *dialog, uint32_t id, const char *text) {
  Control *c = FindControl(dialog, id);
  if (!c) return 0;
  const std::string utf8 = Utf8(text);
  switch (c->kind) {
    case PLAT_ControlMultiLineEdit: {
      GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->inner));
      gtk_text_buffer_set_text(buffer, utf8.c_str(), -1);
      c->topLine = 0;
      GtkTextIter start;
      gtk_text_buffer_get_start_iter(buffer, &start);
      gtk_text_buffer_place_cursor(buffer, &start);
      PLAT_ScrollEdit(dialog, id, 0);
      return 1;
    }
    case PLAT_ControlEdit:
      gtk_entry_set_text(GTK_ENTRY(c->inner), utf8.c_str());
      return 1;
    case PLAT_ControlStatic:
      gtk_label_set_text(GTK_LABEL(c->inner), utf8.c_str());
      return 1;
    case PLAT_ControlGroupBox:
      gtk_frame_set_label(GTK_FRAME(c->inner), utf8.c_str());
      return 1;
    case PLAT_ControlButton:
    case PLAT_ControlDefaultButton:
    case PLAT_ControlRadioButton:
    case PLAT_ControlCheckBox:
      gtk_button_set_label(GTK_BUTTON(c->inner), utf8.c_str());
      return 1;
    default:
      return 0;
  }
}

std::string PLAT_GetControlText(PLAT_Dialog *dialog, uint32_t id) {
  // A message box has no controls, so whatever the id, its message is the answer.
  if (dialog && dialog->messageBox) {
    gchar *text = nullptr;
    // The property comes as a copy, which has to be freed.
    g_object_get(dialog->window, "text", &text, nullptr);
    std::string result = text ? text : "";
    g_free(text);
    return result;
  }
  Control *c = FindControl(dialog, id);
  if (!c) return std::string();
  switch (c->kind) {
    case PLAT_ControlMultiLineEdit: {
      GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->inner));
      GtkTextIter start, end;
      gtk_text_buffer_get_bounds(buffer, &start, &end);
      // Also a copy to free, unlike the entry's and label's texts below, which the widgets keep.
      gchar *text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
      std::string result = text;
      g_free(text);
      return result;
    }
    case PLAT_ControlEdit:
      return gtk_entry_get_text(GTK_ENTRY(c->inner));
    case PLAT_ControlStatic:
      return gtk_label_get_text(GTK_LABEL(c->inner));
    case PLAT_ControlGroupBox: {
      const gchar *label = gtk_frame_get_label(GTK_FRAME(c->inner));
      return label ? label : "";
    }
    case PLAT_ControlButton:
    case PLAT_ControlDefaultButton:
    case PLAT_ControlRadioButton:
    case PLAT_ControlCheckBox: {
      const gchar *label = gtk_button_get_label(GTK_BUTTON(c->inner));
      return label ? label : "";
    }
    default:
      return std::string();
  }
}

uint32_t PLAT_SetCheck(PLAT_Dialog *dialog, uint32_t id, uint32_t checked) {
  Control *c = FindKind(dialog, id, {PLAT_ControlRadioButton, PLAT_ControlCheckBox});
  if (!c) return 0;
  // Checking a radio button unchecks the others of its group. The procedure is not told.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->inner), checked ? TRUE : FALSE);
  return 1;
}

uint32_t PLAT_GetCheck(PLAT_Dialog *dialog, uint32_t id) {
  Control *c = FindKind(dialog, id, {PLAT_ControlRadioButton, PLAT_ControlCheckBox});
  // 0 also stands for a control that is missing or of another kind.
  return c && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c->inner)) ? 1 : 0;
}

uint32_t PLAT_SetProgress(PLAT_Dialog *dialog, uint32_t id, uint32_t position) {
  Control *c = FindKind(dialog, id, {PLAT_ControlProgress});
  if (!c) return 0;
  // Positions run from 0 to 100; 250 is taken as 100 and fills the bar.
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(c->inner), std::min<uint32_t>(position, 100) / 100.0);
  return 1;
}

uint32_t PLAT_GetProgress(PLAT_Dialog *dialog, uint32_t id) {
  Control *c = FindKind(dialog, id, {PLAT_ControlProgress});
  // The half added rounds to the nearest whole number: position 29 is kept as 0.29, which times
  // 100 can come out just under 29 and would otherwise be cut to 28.
  return c ? (uint32_t)(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(c->inner)) * 100.0 + 0.5) : 0;
}

uint32_t PLAT_GetEditLineCount(PLAT_Dialog *dialog, uint32_t id) {
  Control *c = FindKind(dialog, id, {PLAT_ControlMultiLineEdit});
  // An empty text counts as one line, and a line break at the end opens another: "a", break, "b",
  // break makes 3. So 0 means that there is no such control.
  return c ? (uint32_t)gtk_text_buffer_get_line_count(gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->inner))) : 0;
}

// Moves by lines from the line last asked for, not from where the user has scrolled; a negative
// count goes up.
uint32_t PLAT_ScrollEdit(PLAT_Dialog *dialog, uint32_t id, int lines) {
  Control *c = FindKind(dialog, id, {PLAT_ControlMultiLineEdit});
  if (!c) return 0;
  GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->inner));
  const int count = gtk_text_buffer_get_line_count(buffer);
  c->topLine = std::clamp(c->topLine + lines, 0, std::max(0, count - 1));
  GtkTextIter at;
  gtk_text_buffer_get_iter_at_line(buffer, &at, c->topLine);
  // One named mark is moved about for all scrolls, so that they do not leave a new mark in the
  // buffer each time.
  GtkTextMark *mark = gtk_text_buffer_get_mark(buffer, "top");
  if (mark)
    gtk_text_buffer_move_mark(buffer, mark, &at);
  else
    mark = gtk_text_buffer_create_mark(buffer, "top", &at, TRUE);
  // Laid out later when the view is not yet: the view scrolls once it is.
  gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(c->inner), mark, 0.0, TRUE, 0.0, 0.0);
  return 1;
}

int PLAT_GetEditFirstVisibleLine(PLAT_Dialog *dialog, uint32_t id) {
  Control *c = FindKind(dialog, id, {PLAT_ControlMultiLineEdit});
  if (!c) return -1;
  GdkRectangle visible;
  // Asks the view itself rather than topLine, so scrolling by the user counts here.
  gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(c->inner), &visible);
  // The view scrolls by pixels, a Windows edit by whole lines: the line at the top is the first
  // one wholly in view.
  GtkTextIter line;
  int lineTop = 0;
  gtk_text_view_get_line_at_y(GTK_TEXT_VIEW(c->inner), &line, visible.y, &lineTop);
  const int number = gtk_text_iter_get_line(&line);
  return lineTop < visible.y && !gtk_text_iter_is_end(&line) && gtk_text_iter_forward_line(&line) ? number + 1 : number;
}

uint32_t PLAT_FocusControl(PLAT_Dialog *dialog, uint32_t id) {
  Control *c = FindControl(dialog, id);
  if (!c) return 0;
  // The inner widget takes the keyboard, not the scrolled window around a text or tree.
  gtk_widget_grab_focus(c->inner);
  return 1;
}

uint32_t PLAT_ClickButton(PLAT_Dialog *dialog, uint32_t id) {
  if (dialog && dialog->messageBox) {
    // An id other than the two answers yes and no stands for the OK button. A box without the
    // button asked for gives 0.
    GtkWidget *button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog->window),
                                                           id == PLAT_AnswerYes  ? GTK_RESPONSE_YES
                                                           : id == PLAT_AnswerNo ? GTK_RESPONSE_NO
                                                                                 : GTK_RESPONSE_OK);
    if (!button) return 0;
    gtk_button_clicked(GTK_BUTTON(button));
    return 1;
  }
  Control *c = FindKind(dialog, id,
                        {PLAT_ControlButton, PLAT_ControlDefaultButton, PLAT_ControlRadioButton, PLAT_ControlCheckBox});
  if (!c) return 0;
  // The click's handlers run before this returns, so the procedure may already have ended the
  // dialog. Radio buttons and check boxes change their state by it.
  gtk_button_clicked(GTK_BUTTON(c->inner));
  return 1;
}

void PLAT_CloseDialog(PLAT_Dialog *dialog) {
  // The event needs the window's GdkWindow, which exists once the widget is realized.
  if (!dialog || !gtk_widget_get_realized(dialog->window)) return;
  // The window manager's close arrives as a delete event in the dialog's loop.
  GdkEvent *event = gdk_event_new(GDK_DELETE);
  // Freeing the event releases its window, so the event needs a reference of its own.
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(dialog->window)));
  event->any.send_event = TRUE;
  gdk_event_put(event);
  // The queue holds a copy. The procedure is asked when a loop takes the event, after this
  // function has returned.
  gdk_event_free(event);
}

// ---- Message boxes ----

namespace {

void BoxAnswered(GtkDialog *, gint response, gpointer data) {
  PLAT_Dialog *box = static_cast<PLAT_Dialog *>(data);
  uint32_t answer = 0;
  if (response == GTK_RESPONSE_YES) answer = PLAT_AnswerYes;
  if (response == GTK_RESPONSE_NO) answer = PLAT_AnswerNo;
  if (response == GTK_RESPONSE_OK) answer = PLAT_AnswerOk;
  // Other responses, such as GTK's own for a closed window, leave the answer at 0 and the box
  // open.
  if (answer) PLAT_EndDialog(box, answer);
}

gboolean BoxDeleted(GtkWidget *, GdkEvent *, gpointer data) {
  PLAT_Dialog *box = static_cast<PLAT_Dialog *>(data);
  // The deletable flag that PLAT_MessageBox sets tells the two sorts of box apart here.
  if (gtk_window_get_deletable(GTK_WINDOW(box->window))) PLAT_EndDialog(box, PLAT_AnswerOk);
  // Keeps GTK from destroying the window, which DestroyDialog does after the loop.
  return TRUE;
}

}  // namespace

uint32_t PLAT_MessageBox(PLAT_Window *owner, const char *caption, const char *text, uint32_t kind) {
  // Without GTK no box can be shown, so the answer is given at once: OK for a plain box, no for
  // other kinds.
  if (!Initialised) return kind == PLAT_BoxOk ? PLAT_AnswerOk : PLAT_AnswerNo;
  PLAT_Dialog *box = new PLAT_Dialog;
  box->templateId = PLAT_MessageBoxTemplateId;
  box->messageBox = true;
  // A kind other than this one gets a box with a single OK button.
  const bool question = kind == PLAT_BoxYesNoWarning;
  // The text goes through "%s" because GTK expects a format here; a percent sign in the message
  // would otherwise be read as one.
  box->window = gtk_message_dialog_new(owner ? GTK_WINDOW(owner->window) : nullptr, GTK_DIALOG_MODAL,
                                       question ? GTK_MESSAGE_WARNING : GTK_MESSAGE_OTHER,
                                       question ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s", Utf8(text).c_str());
  gtk_window_set_title(GTK_WINDOW(box->window), Utf8(caption).c_str());
  gtk_window_set_role(GTK_WINDOW(box->window), "messagebox");
  gtk_window_set_position(GTK_WINDOW(box->window), GTK_WIN_POS_CENTER);
  gtk_window_set_deletable(GTK_WINDOW(box->window), !question);
  // A question has no answer but its buttons: closing it otherwise does nothing. A box with only
  // OK closes as OK.
  g_signal_connect(box->window, "delete-event", G_CALLBACK(BoxDeleted), box);
  g_signal_connect(box->window, "response", G_CALLBACK(BoxAnswered), box);
  // Without this entry the observer's queued call would take the box for one that is gone.
  LiveDialogs.push_back(box);
  ShowAndWait(box);
  RunLoop(box);
  const uint32_t answer = (uint32_t)box->result;
  DestroyDialog(box);
  return answer;
}

void PLAT_DispatchOneMessage() {
  // Takes at most one event and does not wait for it. Handlers run inside the call, dialog
  // procedures among them.
  if (Initialised) gtk_main_iteration_do(FALSE);
}

void PLAT_SetDialogObserver(PLAT_DialogObserver observer, void *parameter) {
  // There is one observer at a time; null stops the calls. A call already queued uses the observer
  // set when it runs.
  Observer = observer;
  ObserverParameter = parameter;
}

// ---- Tree control ----

PLAT_TreeItem PLAT_TreeInsertSorted(PLAT_Dialog *dialog, uint32_t id, PLAT_TreeItem parent, const char *text) {
  Control *c = FindKind(dialog, id, {PLAT_ControlTree});
  if (!c || !text) return 0;
  GtkTreeIter parentIter, *under = nullptr;
  if (parent != PLAT_TreeRoot) {
    // An unknown parent refuses the insertion before anything is changed.
    if (!ItemIter(c, parent, &parentIter)) return 0;
    under = &parentIter;
  }
  const std::string utf8 = Utf8(text);
  // Creates the empty list at the parent's first child.
  std::vector<PLAT_TreeItem> &siblings = c->children[parent];
  // Behind the items of the same text.
  auto at = std::upper_bound(siblings.begin(), siblings.end(), utf8, [c](const std::string &t, PLAT_TreeItem other) {
    return CompareText(t, c->items[other].text) < 0;
  });
  // The numbers only go up, so no item gets the id of an earlier one.
  const PLAT_TreeItem item = c->nextItem++;
  GtkTreeIter added;
  // Among "Apple", "apple" and "Banana" a new "apple" gets index 2. Row and id are stored in one
  // step, so no handler sees the row without its id. The index is taken before the vector's
  // insert, which may invalidate the iterator.
  gtk_tree_store_insert_with_values(c->store, &added, under, (gint)(at - siblings.begin()), 0, utf8.c_str(), 1,
                                    (guint64)item, -1);
  siblings.insert(at, item);
  c->items[item] = Control::Item{added, utf8, parent == PLAT_TreeRoot ? 0 : parent};
  return item;
}

PLAT_TreeItem PLAT_TreeFirstChild(PLAT_Dialog *dialog, uint32_t id, PLAT_TreeItem item) {
  Control *c = FindKind(dialog, id, {PLAT_ControlTree});
  // PLAT_TreeRoot is accepted although it is no item: it gives the first top-level one.
  if (!c || (item != PLAT_TreeRoot && !c->items.count(item))) return 0;
  auto found = c->children.find(item);
  return found == c->children.end() || found->second.empty() ? 0 : found->second.front();
}

PLAT_TreeItem PLAT_TreeNextSibling(PLAT_Dialog *dialog, uint32_t id, PLAT_TreeItem item) {
  Control *c = FindKind(dialog, id, {PLAT_ControlTree});
  if (!c || !c->items.count(item)) return 0;
  const PLAT_TreeItem parent = c->items[item].parent;
  // A stored parent of 0 means the top level, whose children are kept under PLAT_TreeRoot.
  std::vector<PLAT_TreeItem> &siblings = c->children[parent ? parent : PLAT_TreeRoot];
  auto at = Position(c, siblings, item);
  return at == siblings.end() || at + 1 == siblings.end() ? 0 : *(at + 1);
}

PLAT_TreeItem PLAT_TreeFindChild(PLAT_Dialog *dialog, uint32_t id, PLAT_TreeItem parent, const char *text) {
  Control *c = FindKind(dialog, id, {PLAT_ControlTree});
  if (!c || !text || (parent != PLAT_TreeRoot && !c->items.count(parent))) return 0;
  auto found = c->children.find(parent);
  if (found == c->children.end()) return 0;
  // The children are in text order: the first of the same text, letter case included.
  const std::string utf8 = Utf8(text);
  std::vector<PLAT_TreeItem> &siblings = found->second;
  auto at = std::lower_bound(siblings.begin(), siblings.end(), utf8, [c](PLAT_TreeItem other, const std::string &t) {
    return CompareText(c->items[other].text, t) < 0;
  });
  // The search stops at the first text not below the wanted one, which may be a different text:
  // looking for "apple" can stop at "Banana". Hence the exact comparison.
  return at != siblings.end() && c->items[*at].text == utf8 ? *at : 0;
}

PLAT_TreeItem PLAT_TreeParent(PLAT_Dialog *dialog, uint32_t id, PLAT_TreeItem item) {
  Control *c = FindKind(dialog, id, {PLAT_ControlTree});
  if (!c) return 0;
  auto found = c->items.find(item);
  // 0 both for a top-level item and for one that is unknown.
  return found == c->items.end() ? 0 : found->second.parent;
}

uint32_t PLAT_TreeGetText(PLAT_Dialog *dialog, uint32_t id, PLAT_TreeItem item, std::string *text) {
  Control *c = FindKind(dialog, id, {PLAT_ControlTree});
  if (!c) return 0;
  auto found = c->items.find(item);
  // On a 0 the caller's string is left as it was.
  if (found == c->items.end()) return 0;
  *text = found->second.text;
  return 1;
}

uint32_t PLAT_TreeExpand(PLAT_Dialog *dialog, uint32_t id, PLAT_TreeItem item) {
  Control *c = FindKind(dialog, id, {PLAT_ControlTree});
  GtkTreeIter iter;
  if (!c || !ItemIter(c, item, &iter)) return 0;
  GtkTreePath *path = gtk_tree_model_get_path(GTK_TREE_MODEL(c->store), &iter);
  // FALSE opens this level alone, not the rows below it. The 1 returned says that the item exists,
  // not that the row opened: one without children has nothing to open.
  gtk_tree_view_expand_row(GTK_TREE_VIEW(c->inner), path, FALSE);
  gtk_tree_path_free(path);
  return 1;
}

uint32_t PLAT_TreeCollapse(PLAT_Dialog *dialog, uint32_t id, PLAT_TreeItem item) {
  Control *c = FindKind(dialog, id, {PLAT_ControlTree});
  GtkTreeIter iter;
  if (!c || !ItemIter(c, item, &iter)) return 0;
  GtkTreePath *path = gtk_tree_model_get_path(GTK_TREE_MODEL(c->store), &iter);
  // No signal is connected for collapsing, so the procedure hears nothing of it directly.
  gtk_tree_view_collapse_row(GTK_TREE_VIEW(c->inner), path);
  gtk_tree_path_free(path);
  return 1;
}

uint32_t PLAT_TreeEnsureVisible(PLAT_Dialog *dialog, uint32_t id, PLAT_TreeItem item) {
  Control *c = FindKind(dialog, id, {PLAT_ControlTree});
  GtkTreeIter iter;
  if (!c || !ItemIter(c, item, &iter)) return 0;
  GtkTreePath *path = gtk_tree_model_get_path(GTK_TREE_MODEL(c->store), &iter);
  // A depth of 1 is a top-level row, which has no parent to open. For a deeper one the rows above
  // it are opened, while the item itself stays as it is.
  if (gtk_tree_path_get_depth(path) > 1) {
    GtkTreePath *parent = gtk_tree_path_copy(path);
    gtk_tree_path_up(parent);
    gtk_tree_view_expand_to_path(GTK_TREE_VIEW(c->inner), parent);
    gtk_tree_path_free(parent);
  }
  // Without alignment the view scrolls no further than it must.
  gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(c->inner), path, nullptr, FALSE, 0, 0);
  gtk_tree_path_free(path);
  return 1;
}

uint32_t PLAT_TreeSelect(PLAT_Dialog *dialog, uint32_t id, PLAT_TreeItem item) {
  Control *c = FindKind(dialog, id, {PLAT_ControlTree});
  GtkTreeIter iter;
  if (!c || !ItemIter(c, item, &iter)) return 0;
  // As a selection does, the item is made visible first.
  PLAT_TreeEnsureVisible(dialog, id, item);
  // The path is taken after the rows above were opened: opening tells the procedure, which may
  // insert rows and so shift paths, while the iterator goes on pointing at its row.
  GtkTreePath *path = gtk_tree_model_get_path(GTK_TREE_MODEL(c->store), &iter);
  // Setting the cursor also selects the row, which brings the procedure its selection notice.
  gtk_tree_view_set_cursor(GTK_TREE_VIEW(c->inner), path, nullptr, FALSE);
  gtk_tree_path_free(path);
  return 1;
}

PLAT_TreeItem PLAT_TreeGetSelection(PLAT_Dialog *dialog, uint32_t id) {
  Control *c = FindKind(dialog, id, {PLAT_ControlTree});
  if (!c) return 0;
  GtkTreeModel *model = nullptr;
  GtkTreeIter iter;
  // 0 when nothing is selected, the same answer as for a missing tree.
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(c->inner)), &model, &iter)) return 0;
  return ItemOfIter(model, &iter);
}

// The leak checker of the test build: the font caches that Pango keeps through fontconfig for the
// whole process are not freed at its end, which is no leak of the program's.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
