// Notebook: the interface data of a notebook (its text, an expression text to lay out, the outline font's face name and four layout settings) and its member table, shared by the server and its clients; layout and drawing are the GL client's.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/classes/prs/object/intrface.h"

#pragma pack(push, 1)
struct NotebookInterfaceData {
  char Text[VR_StringSize];
  char Content[VR_StringSize];   // a script expression text laid out by the GL client; empty: none
  char FontName[VR_StringSize];  // face name of the outline font
  float LineSpace;
  float TabSpace;
  uint8_t Linebreak;      // 0 or 1
  uint8_t BoundingBoxes;  // 0 or 1
  uint8_t Pad[2];
};
#pragma pack(pop)
static_assert(sizeof(NotebookInterfaceData) == 780);
static_assert(offsetof(NotebookInterfaceData, Text) == 0);
static_assert(offsetof(NotebookInterfaceData, Content) == 256);
static_assert(offsetof(NotebookInterfaceData, FontName) == 512);
static_assert(offsetof(NotebookInterfaceData, LineSpace) == 768);
static_assert(offsetof(NotebookInterfaceData, TabSpace) == 772);
static_assert(offsetof(NotebookInterfaceData, Linebreak) == 776);
static_assert(offsetof(NotebookInterfaceData, BoundingBoxes) == 777);
static_assert(offsetof(NotebookInterfaceData, Pad) == 778);

// Short name, member, family, default text, notify: in the order of installation.
#define NOTEBOOK_MEMBERS(X)                           \
  X(Notebook, Text, String, "\"\"", Notify)           \
  X(Notebook, Content, String, "\"\"", Notify)        \
  X(Notebook, FontName, String, "\"Script\"", Notify) \
  X(Notebook, LineSpace, Float, "1.0", Notify)        \
  X(Notebook, TabSpace, Float, "2.0", Notify)         \
  X(Notebook, Linebreak, Boolean, "False", Notify)    \
  X(Notebook, BoundingBoxes, Boolean, "False", Notify)

// The class's parent is ObjectServerClass.
extern const VR_InterfaceTable NotebookInterface;
