// The interface data of the scene classes, shared by the server and its clients: value families with their widths and message layouts, member tables, and where each class's block lies in a server object.
//
// A scene class is described once, in its intrface.h, by a block struct and a member list:
//
//   #pragma pack(push, 1)
//   struct MaterialInterfaceData {
//     uint8_t DoubleSided;
//     uint8_t Reserved[3];
//     float IOR;
//     ...
//   };
//   #pragma pack(pop)
//   static_assert(sizeof(MaterialInterfaceData) == 32);
//   static_assert(offsetof(MaterialInterfaceData, IOR) == 4);   // one for every field
//
//   // Short name, member, family, default text, notify: in the order of installation.
//   #define MATERIAL_MEMBERS(X)
//     X(Material, DoubleSided, Boolean, "False", Notify)
//     X(Material, IOR, Float, "1.4", Notify)                 (one row a line, each ending in a backslash)
//   extern const VR_InterfaceTable MaterialInterface;
//
// and its intrface.cpp makes the table with VR_DEFINE_INTERFACE(Material, parent, own, LIST):
// parent is the interface table of the parent class (null when the parent is ServerClass), own
// the bytes of the class's own fields behind its block that are not replicated. The member's
// field in the block has the member's name and the width of its family (checked at compile time).
// The last column is Notify (installed at server start-up with a notify list "<Short>_<M>"),
// NoNotify (installed, no list), NotInstalled (the member message only) or Own: a value of the
// server object alone, a field of the class's own data (the struct <Short>OwnData, laid out behind
// the block) with data methods and a member message of its own name, but not replicated and
// without a notify list; what a change of it does is the class's own (its member hooks, member.h
// of the server). Two members may name fields at one offset (a union in the block): they are two
// names of one value.
#pragma once
#include <cstddef>
#include <cstdint>

// The value families of members, with the element layouts of the typed accessors.
enum : uint8_t {
  VR_FamilyBoolean,
  VR_FamilyULong,
  VR_FamilyLong,
  VR_FamilyFloat,
  VR_FamilyDouble,
  VR_FamilyRational,
  VR_FamilyVector2l,
  VR_FamilyVector2f,
  VR_FamilyVector3f,
  VR_FamilyVector4f,
  VR_FamilyQuatf,
  VR_FamilyMatrix4f,
  VR_FamilyString,
  VR_FamilyCount
};

enum : uint32_t {
  VR_StringSize = 256,    // a String value: at most 255 characters, zero bytes behind
  VR_ShortNameSize = 64,  // the name field in front of a block in "UpdateAllData"
  VR_BlockAlign = 8       // blocks and own fields begin at multiples of this in a server object
};

// A member's flags: how the server installs it at start-up.
enum : uint8_t { VR_MemberNotInstalled = 0, VR_MemberInstalled = 1, VR_MemberHasNotify = 2, VR_MemberOwnField = 4 };
enum : uint8_t {
  VR_MemberNoNotify = VR_MemberInstalled,
  VR_MemberNotify = VR_MemberInstalled | VR_MemberHasNotify,
  VR_MemberOwn = VR_MemberInstalled | VR_MemberOwnField
};

// The bytes a value of the family takes in a block.
constexpr uint32_t VR_FamilyWidth(uint32_t family) {
  constexpr uint16_t widths[VR_FamilyCount] = {1, 4, 4, 4, 8, 8, 8, 8, 12, 16, 16, 64, VR_StringSize};
  return family < VR_FamilyCount ? widths[family] : 0;
}
// Where a member message carries the value in its payload: a Boolean and a String from byte 0,
// every other family after one pad byte whose value is ignored.
constexpr uint32_t VR_MessageValueOffset(uint32_t family) {
  return family == VR_FamilyBoolean || family == VR_FamilyString ? 0 : 1;
}
// The shortest payload that holds the value.
constexpr uint32_t VR_MessageLength(uint32_t family) { return VR_MessageValueOffset(family) + VR_FamilyWidth(family); }

// One member of a class: its name (M of "Get<M>", "Set<M>" and the member message), family,
// flags, field (offset and width in the class's block, or in its own data for an Own member) and
// default text.
struct VR_MemberRow {
  const char *Name;
  uint8_t Family;
  uint8_t Flags;
  uint16_t Offset;
  uint16_t Width;
  const char *Default;
};

// One class level's interface data: its short name (the name field of its "UpdateAllData" and
// the prefix of its notify lists), the parent level, the block, the own fields and the members.
struct VR_InterfaceTable {
  const char *ShortName;
  const VR_InterfaceTable *Parent;  // null when the parent class is ServerClass
  uint32_t BlockSize;
  uint32_t OwnSize;  // the class's own fields behind the block, not replicated
  const VR_MemberRow *Rows;
  uint32_t RowCount;
};

// Where the class's block lies in a server object of the class or of a class derived from it:
// behind the server data (the ServerClass record) and the blocks and own fields of the parent
// levels, each at a multiple of VR_BlockAlign. Readers of a server object's block, on the server
// and in a client on the same machine, go through these, never through fixed offsets.
uint32_t VR_BlockOffset(const VR_InterfaceTable *table);
// Where the class's own fields lie, behind its block.
uint32_t VR_OwnDataOffset(const VR_InterfaceTable *table);
// The bytes of a whole server object of the class.
uint32_t VR_RecordSize(const VR_InterfaceTable *table);
// The bytes of the ServerClass record, in front of every block.
uint32_t VR_ServerDataSize();

// The parts of VR_DEFINE_INTERFACE, one per member: the struct that holds the member's field.
#define VR_MEMBER_DATA_Notify(S) S##InterfaceData
#define VR_MEMBER_DATA_NoNotify(S) S##InterfaceData
#define VR_MEMBER_DATA_NotInstalled(S) S##InterfaceData
#define VR_MEMBER_DATA_Own(S) S##OwnData
#define VR_MEMBER_ROW(S, M, F, D, N)                                              \
  {#M, VR_Family##F, VR_Member##N, (uint16_t)offsetof(VR_MEMBER_DATA_##N(S), M), \
   (uint16_t)sizeof(VR_MEMBER_DATA_##N(S)::M), D},
#define VR_MEMBER_CHECK(S, M, F, D, N)                                                    \
  static_assert(sizeof(VR_MEMBER_DATA_##N(S)::M) == VR_FamilyWidth(VR_Family##F),        \
                #S "::" #M " must have the width of the member's family");               \
  static_assert(offsetof(VR_MEMBER_DATA_##N(S), M) + sizeof(VR_MEMBER_DATA_##N(S)::M) <= \
                sizeof(VR_MEMBER_DATA_##N(S)));

#define VR_DEFINE_INTERFACE(S, parent, ownSize, LIST)                                                         \
  static_assert(sizeof(#S) <= VR_ShortNameSize, "a short name has at most 63 characters");                  \
  LIST(VR_MEMBER_CHECK)                                                                                     \
  namespace {                                                                                               \
  const VR_MemberRow S##InterfaceRows[] = {LIST(VR_MEMBER_ROW)};                                            \
  }                                                                                                         \
  const VR_InterfaceTable S##Interface = {#S,        parent,                                                \
                                          (uint32_t)sizeof(S##InterfaceData), (uint32_t)(ownSize),          \
                                          S##InterfaceRows, (uint32_t)(sizeof(S##InterfaceRows) / sizeof(S##InterfaceRows[0]))};
