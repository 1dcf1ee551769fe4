// Object paths and names: GetObjectId, path walks and the making of full and relative paths.
#include "modules/objsys/path/path.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/objsys/base/nameindex.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/transfer/transfer.h"

namespace {

// Turns names into object ids and ids back into names and paths. Downwards, OBJSYS_GetObjectByPath
// splits a path and OBJSYS_GetObject sends a synchronous "GetObjectId" call for each segment;
// BaseClass_GetObjectId handles that call and sends the id back as a separate call. Upwards, the
// path makers ask for ".." in the same way and collect names with "Name" calls. A walk can
// therefore run other handlers at each step, so no lock is held across one. The two resolver slots
// are the only state kept here.
std::atomic<OBJSYS_ShortcutResolver> shortcutResolver{nullptr};
// Asked after the children, when none of them matched, whereas shortcutResolver is asked before
// them and so wins over a child of the same name.
std::atomic<OBJSYS_ShortcutResolver> peerShortcutResolver{nullptr};

#pragma pack(push, 1)
struct ObjectIdAnswerBlock : OBJSYS_MethodBlock {
  OBJSYS_ObjectIdClass id;
};
#pragma pack(pop)
// 23 bytes of block header and the 12 bytes of the id; packing keeps the id directly behind the
// header.
static_assert(sizeof(ObjectIdAnswerBlock) == 35);

void Error(uint32_t type, uint32_t level, const std::string &text) { ERR_PushMessage(type, level, text.c_str()); }

// While there is no Root the handle is 0, and OBJSYS_IsObjectIdValid refuses the resulting id.
OBJSYS_ObjectIdClass RootId() { return OBJSYS_MakeLocalObjectId(OBJSYS_GetRootHandle()); }

// Null gives an empty text. Spaces stay, so "My\tDisk 1\n" becomes "MyDisk 1".
std::string StripControls(const char *text) {
  std::string out;
  for (const char *p = text != nullptr ? text : ""; *p != '\0'; p++) {
    if (*p != '\n' && *p != '\r' && *p != '\t') out.push_back(*p);
  }
  return out;
}

// The caller owns the copy and releases it with MEM_FreeMem; null means out of memory.
char *NewText(const std::string &text) {
  char *copy = static_cast<char *>(MEM_GetMem(static_cast<uint32_t>(text.size() + 1)));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Replaces *text by a new text holding the old one with the tail behind it; 1, or 0 when out of
// memory (the old text stays).
uint32_t Append(char **text, const std::string &tail) {
  const std::string joined = std::string(*text != nullptr ? *text : "") + tail;
  char *copy = NewText(joined);
  if (copy == nullptr) {
    Error(ERR_Error, ERR_Administrator, "Insufficient memory for object path.\n");
    return 0;
  }
  // Freed only now that the copy exists, which is what keeps the old text intact on failure.
  if (*text != nullptr) MEM_FreeMem(text);
  *text = copy;
  return 1;
}

bool IsEmpty(char *const *text) { return *text == nullptr || (*text)[0] == '\0'; }

// Asks the object's name with a synchronous "Name" call; 1 and the name with line feeds,
// carriage returns and tabs removed, or 0.
uint32_t AskName(OBJSYS_ObjectIdClass *id, OBJSYS_ObjectIdClass *from, std::string *name) {
  OBJSYS_MethodBlock *answer = nullptr;
  if (!OBJSYS_CallStringMethodSyncId(id, from, "Name", "", 0, &answer)) return 0;
  *name = StripControls(answer != nullptr ? OBJSYS_GetBlockString(answer) : "");
  // The name has been copied out of the block by now.
  if (answer != nullptr) OBJSYS_ReleaseBlock(answer);
  return 1;
}

// The first child in list order whose name is the given one, or the null id. Children whose
// class answers "Name" from the record are found in the parent's name index; the others are
// asked with a "Name" call, those before the indexed match in list order.
OBJSYS_ObjectIdClass FindChild(OBJSYS_ObjectRecord *self, OBJSYS_ObjectIdClass *selfId, const std::string &name) {
  OBJSYS_ObjectIdClass indexed = OBJSYS_ClearObjectId();
  std::vector<OBJSYS_ObjectIdClass> ask;
  // The lock covers the index lookup alone and is released before any child is asked.
  SYNC_EnterCriticalSection(&self->childrenLock, "BaseClass_GetObjectId");
  // When the index covers the children, ask receives just those that still need a call; otherwise
  // all of them are asked below.
  const bool covered = OBJSYS_LookupChildName(self, name.c_str(), &indexed, &ask);
  SYNC_LeaveCriticalSection(&self->childrenLock, "BaseClass_GetObjectId");
  // Each Name call may run other calls, so the walk goes over a copy of the child ids.
  OBJSYS_ChildList copy;
  if (!covered) {
    if (!OBJSYS_CopyChildren(self, &copy)) return OBJSYS_ClearObjectId();
    ask.assign(copy.Data, copy.Data + copy.Count);
  }
  for (OBJSYS_ObjectIdClass child : ask) {
    std::string childName;
    // A child that does not answer is passed over like one with another name.
    if (AskName(&child, selfId, &childName) && childName == name) return child;
  }
  // No asked child came first, so the indexed match stands.
  return indexed;
}

// The parent of id by "..": 1 and a valid parent, else 0.
uint32_t Parent(OBJSYS_ObjectIdClass *id, OBJSYS_ObjectIdClass *parent) { return OBJSYS_GetObject("..", id, parent); }

}  // namespace

// Returns the previous resolver, so a caller can put it back; null switches the lookup off.
OBJSYS_ShortcutResolver OBJSYS_SetShortcutResolver(OBJSYS_ShortcutResolver resolver) {
  return shortcutResolver.exchange(resolver);
}

OBJSYS_ShortcutResolver OBJSYS_SetPeerShortcutResolver(OBJSYS_ShortcutResolver resolver) {
  return peerShortcutResolver.exchange(resolver);
}

// The address bytes of two local ids are ignored: {0xFFFF, 1, 0, 7} equals {0xFFFF, 2, 0, 7}.
uint32_t OBJSYS_IsObjectIdEqual(const OBJSYS_ObjectIdClass &a, const OBJSYS_ObjectIdClass &b) {
  if (a.driver != b.driver || a.handle != b.handle) return 0;
  return OBJSYS_IsSameMachine(a, b);
}

// Rewrites an id so that it makes sense on the caller's machine. For a local, unset or missing
// caller it stays as it is.
uint32_t OBJSYS_AdjustObjectId(OBJSYS_ObjectIdClass *answer, const OBJSYS_ObjectIdClass *caller) {
  if (caller == nullptr) return 1;
  const uint32_t d = caller->driver;
  if (d == OBJSYS_DriverLocal || d == OBJSYS_DriverNone) return 1;
  // The request came from another machine: a driver that cannot be asked fails this one
  // request, never the process.
  if (d >= OBJSYS_TransferDriverSlots) {
    Error(ERR_Error, ERR_Developer,
          "Transfer driver out of range " + std::to_string(d) + " vs. " + std::to_string(OBJSYS_TransferDriverSlots) +
              ".\n");
    return 0;
  }
  // Driver 3 uses slot 7. An id that passed the check above can still give a slot past the table,
  // hence the second bound.
  const uint32_t slot = 2 * d + 1;
  if (slot >= OBJSYS_TransferDriverSlots || OBJSYS_TransferDriverPtr[slot].installed == 0 ||
      OBJSYS_TransferDriverPtr[slot].AdjustObjectId == nullptr) {
    Error(ERR_Error, ERR_Developer, "Transfer driver with id " + std::to_string(d) + " not found.\n");
    return 0;
  }
  // The driver gets a copy, so the caller's id cannot be changed through it.
  OBJSYS_ObjectIdClass requester = *caller;
  OBJSYS_TransferDriverPtr[slot].AdjustObjectId(answer, &requester);
  answer->driver = static_cast<uint16_t>(d);
  return 1;
}

uint32_t OBJSYS_SendObjectIdAnswer(OBJSYS_ObjectRecord *self, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block,
                                   const OBJSYS_ObjectIdClass &answer) {
  ObjectIdAnswerBlock reply;
  OBJSYS_InitBlock(&reply, "", sizeof(reply), 0, 1, 0);
  // The request's sync id goes back with the reply, tying it to the call that is waiting.
  reply.syncId = block->syncId;
  reply.id = answer;
  block->flags |= OBJSYS_BlockAsync;
  OBJSYS_ObjectIdClass selfId = OBJSYS_MakeLocalObjectId(self != nullptr ? self->handle : 0);
  if (source == nullptr || !OBJSYS_IsObjectIdValid(*source) || !OBJSYS_CallMethodAsyncId(source, &selfId, &reply)) {
    Error(ERR_Error, ERR_Administrator, "Failed to call response method.\n");
    return 0;
  }
  return 1;
}

// Tries the name as ".", "..", a shortcut, a child and a peer shortcut, in that order. An unknown
// name is still answered, with an id that names nothing.
uint32_t BaseClass_GetObjectId(OBJSYS_ObjectRecord *self, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                               OBJSYS_MethodBlock *block) {
  if ((block->flags & OBJSYS_BlockAnswer) != 0) {
    Error(ERR_Error, ERR_Administrator, "Failed to process acknowledge.\n");
    return 0;
  }
  const char *argument = OBJSYS_GetBlockString(block);
  const std::string name = argument != nullptr ? argument : "";
  OBJSYS_ObjectIdClass selfId = OBJSYS_MakeLocalObjectId(self->handle);
  OBJSYS_ObjectIdClass found = OBJSYS_ClearObjectId();
  // Loaded once, so a resolver exchanged by another thread cannot become null between the test and
  // the call.
  const OBJSYS_ShortcutResolver resolver = shortcutResolver.load();
  if (name == ".") {
    found = selfId;
  } else if (name == "..") {
    found = self->parentId;
  } else if (resolver != nullptr && resolver(name.c_str(), &found)) {
  } else {
    // Overwrites whatever a failed resolver may have left in found.
    found = FindChild(self, &selfId, name);
    const OBJSYS_ShortcutResolver peerResolver = peerShortcutResolver.load();
    if (!OBJSYS_IsObjectIdValid(found) && peerResolver != nullptr && !peerResolver(name.c_str(), &found))
      found = OBJSYS_ClearObjectId();
  }
  if (!OBJSYS_AdjustObjectId(&found, source)) return 0;
  return OBJSYS_SendObjectIdAnswer(self, source, block, found);
}

// The Root's own name is answered here without a call, whatever the parent, even a null one.
uint32_t OBJSYS_GetObject(const char *name, OBJSYS_ObjectIdClass *parent, OBJSYS_ObjectIdClass *id) {
  OBJSYS_ObjectRecord *root = OBJSYS_GetRootBaseObject();
  if (name == nullptr) name = "";
  if (root != nullptr && root->name != nullptr && std::strcmp(name, root->name) == 0) {
    if (id != nullptr) *id = RootId();
    return 1;
  }
  if (parent == nullptr) {
    Error(ERR_Error, ERR_Administrator, "Invalid parent object id.\n");
    return 0;
  }
  OBJSYS_MethodBlock *answer = nullptr;
  if (!OBJSYS_CallStringMethodSync(parent, OBJSYS_RootSourceObject, "GetObjectId", name, 0, &answer)) {
    Error(ERR_Error, ERR_Administrator, "Failed to call sync method.\n");
    return 0;
  }
  OBJSYS_ObjectIdClass result = OBJSYS_ClearObjectId();
  // A shorter answer leaves the result cleared, and the function then returns 0.
  if (answer != nullptr && answer->length >= sizeof(OBJSYS_ObjectIdClass)) {
    std::memcpy(&result, OBJSYS_GetBlockPayload(answer), sizeof(result));
  }
  if (answer != nullptr) OBJSYS_ReleaseBlock(answer);
  if (id != nullptr) *id = result;
  return OBJSYS_IsObjectIdValid(result);
}

// A leading "/" is only skipped and does not jump to the Root: "/a/b" and "a/b" both begin at
// start. An empty path returns start itself. "a//b" and "a/" fail on their empty segment, and *id
// is then not valid.
uint32_t OBJSYS_GetObjectByPath(OBJSYS_ObjectIdClass *start, const char *path, OBJSYS_ObjectIdClass *id) {
  OBJSYS_ObjectIdClass current = start != nullptr ? *start : OBJSYS_ClearObjectId();
  const std::string walk = path != nullptr ? path : "";
  uint32_t result = 1;
  if (!walk.empty()) {
    size_t pos = walk[0] == '/' ? 1 : 0;
    for (;;) {
      const size_t slash = walk.find('/', pos);
      const std::string segment = walk.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
      OBJSYS_ObjectIdClass next = OBJSYS_ClearObjectId();
      // An empty segment names nothing.
      if (segment.empty() || !OBJSYS_GetObject(segment.c_str(), &current, &next)) {
        current = next;
        result = 0;
        break;
      }
      current = next;
      if (slash == std::string::npos) break;
      pos = slash + 1;
    }
  }
  if (id != nullptr) *id = current;
  return result;
}

// The caller frees the name with MEM_FreeMem. With a null name pointer the call just tests whether
// the object answers.
uint32_t OBJSYS_GetObjectName(OBJSYS_ObjectIdClass *id, char **name) {
  OBJSYS_ObjectIdClass rootId = RootId();
  std::string text;
  if (id == nullptr || !AskName(id, &rootId, &text)) {
    Error(ERR_Error, ERR_Administrator, "Failed to get name of object.\n");
    return 0;
  }
  if (name != nullptr) {
    *name = NewText(text);
    if (*name == nullptr) {
      Error(ERR_Error, ERR_Administrator, "Insufficient memory for object name.\n");
      return 0;
    }
  }
  return 1;
}

// Any text already in *text is replaced without being freed.
uint32_t OBJSYS_CreateObjectPath(OBJSYS_ObjectIdClass *id, char **text) {
  *text = NewText("");
  if (*text == nullptr) {
    Error(ERR_Error, ERR_Administrator, "Insufficient memory for object path.\n");
    return 0;
  }
  OBJSYS_ObjectIdClass top = RootId();
  return OBJSYS_CreateObjectPartPath(&top, id, text);
}

// Climbs to top first and appends names on the way back, top's included: "Root", "Root/Machine",
// "Root/Machine/Network". An object without a parent ends the climb too.
uint32_t OBJSYS_CreateObjectPartPath(OBJSYS_ObjectIdClass *top, OBJSYS_ObjectIdClass *id, char **text) {
  if (top == nullptr || id == nullptr) {
    Error(ERR_Error, ERR_Developer, "Invalid object id.\n");
    return 0;
  }
  if (!OBJSYS_IsObjectIdEqual(*id, *top)) {
    OBJSYS_ObjectIdClass parent;
    if (Parent(id, &parent) && !OBJSYS_CreateObjectPartPath(top, &parent, text)) return 0;
  }
  char *name = nullptr;
  if (!OBJSYS_GetObjectName(id, &name)) {
    Error(ERR_Error, ERR_Administrator, "Failed to get name of object.\n");
    return 0;
  }
  const uint32_t ok = Append(text, (IsEmpty(text) ? "" : "/") + std::string(name));
  MEM_FreeMem(&name);
  return ok;
}

// Looks for the nearest ancestor of from that is also above to, adding "../" for each level
// climbed. From Root/A/B to Root/C it climbs twice, and the result is "../../C".
uint32_t OBJSYS_CreateRelativeObjectPath(OBJSYS_ObjectIdClass *from, OBJSYS_ObjectIdClass *to, char **text) {
  if (from == nullptr || to == nullptr) {
    Error(ERR_Error, ERR_Developer, "Invalid object id.\n");
    return 0;
  }
  *text = NewText("");
  if (*text == nullptr) {
    Error(ERR_Error, ERR_Administrator, "Insufficient memory for object path.\n");
    return 0;
  }
  OBJSYS_ObjectIdClass a = *from;
  for (;;) {
    OBJSYS_ObjectIdClass b = *to;
    // Starts again from to for each ancestor, so the number of calls grows with the product of the
    // two depths.
    while (!OBJSYS_IsObjectIdEqual(b, a)) {
      OBJSYS_ObjectIdClass parent;
      if (!Parent(&b, &parent)) break;
      b = parent;
    }
    if (OBJSYS_IsObjectIdEqual(b, a)) break;
    OBJSYS_ObjectIdClass parent;
    if (!Append(text, "../")) return 0;
    if (!Parent(&a, &parent)) {
      // No common ancestor: the to-object's path from the top of its tree.
      MEM_FreeMem(text);
      *text = NewText("");
      if (*text == nullptr) {
        Error(ERR_Error, ERR_Administrator, "Insufficient memory for object path.\n");
        return 0;
      }
      return OBJSYS_CreateRelativeObjectPartPath(from, to, text);
    }
    a = parent;
  }
  // Drops the last "/", since the names appended next bring their own.
  if (!IsEmpty(text)) (*text)[std::strlen(*text) - 1] = '\0';
  return OBJSYS_CreateRelativeObjectPartPath(&a, to, text);
}

// Like OBJSYS_CreateObjectPartPath, but the base's name is left out.
uint32_t OBJSYS_CreateRelativeObjectPartPath(OBJSYS_ObjectIdClass *base, OBJSYS_ObjectIdClass *id, char **text) {
  if (base == nullptr || id == nullptr) {
    Error(ERR_Error, ERR_Developer, "Invalid object id.\n");
    return 0;
  }
  if (OBJSYS_IsObjectIdEqual(*id, *base)) return IsEmpty(text) ? Append(text, ".") : 1;
  OBJSYS_ObjectIdClass parent;
  // Stops below the base; going on to it would add "." and give "./C" instead of "C".
  if (Parent(id, &parent) && !OBJSYS_IsObjectIdEqual(parent, *base) &&
      !OBJSYS_CreateRelativeObjectPartPath(base, &parent, text)) {
    return 0;
  }
  char *name = nullptr;
  if (!OBJSYS_GetObjectName(id, &name)) {
    Error(ERR_Error, ERR_Administrator, "Failed to get name of object.\n");
    return 0;
  }
  const uint32_t ok = Append(text, (IsEmpty(text) ? "" : "/") + std::string(name));
  MEM_FreeMem(&name);
  return ok;
}
