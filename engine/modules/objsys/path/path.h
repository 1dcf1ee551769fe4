// Object paths and names: finding objects by name and by "/"-separated path, and making an object's full or relative
// path.
#pragma once
#include <cstdint>

#include "modules/objsys/base/object.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"

// Shortcut names ("~" for the local Machine object and others) are kept by the Root. Its unit
// installs a resolver here: 1 and *id set when the name is a shortcut, else 0. The resolver
// searches its list in order under the list's read access. Without one no name is a shortcut.
typedef uint32_t (*OBJSYS_ShortcutResolver)(const char *name, OBJSYS_ObjectIdClass *id);
// Installs the resolver (null removes it); returns the one installed before.
OBJSYS_ShortcutResolver OBJSYS_SetShortcutResolver(OBJSYS_ShortcutResolver resolver);
// Shortcuts that other machines added are looked up last, after the children, so that they
// never shadow a local name; the Root's unit installs their resolver here the same way.
OBJSYS_ShortcutResolver OBJSYS_SetPeerShortcutResolver(OBJSYS_ShortcutResolver resolver);

// Two ids are equal when driver ids and handles match and, unless both are local, their
// machine addresses match too.
uint32_t OBJSYS_IsObjectIdEqual(const OBJSYS_ObjectIdClass &a, const OBJSYS_ObjectIdClass &b);

// One name under the parent: the Root's name names the Root anywhere; otherwise the parent's
// GetObjectId answers. 1 when the answer is a valid id (written to id when given), else 0.
uint32_t OBJSYS_GetObject(const char *name, OBJSYS_ObjectIdClass *parent, OBJSYS_ObjectIdClass *id);
// Walks the path segment by segment from the start object; one leading "/" is skipped, an empty
// path names the start object and an empty segment fails. The result id is written also after a
// failure, but is of use only after success.
uint32_t OBJSYS_GetObjectByPath(OBJSYS_ObjectIdClass *start, const char *path, OBJSYS_ObjectIdClass *id);
// A new text (freed by the caller with MEM_FreeMemDefine) with the object's name; 1, or 0.
uint32_t OBJSYS_GetObjectName(OBJSYS_ObjectIdClass *id, char **name);

// *text is set to a new text in every case (the caller frees it) holding the object's full path
// from the Root ("Root/..."); 1, or 0 with a partial text.
uint32_t OBJSYS_CreateObjectPath(OBJSYS_ObjectIdClass *id, char **text);
// Appends to *text (a text from the kernel allocator) the path from top (its name included)
// down to the object.
uint32_t OBJSYS_CreateObjectPartPath(OBJSYS_ObjectIdClass *top, OBJSYS_ObjectIdClass *id, char **text);
// *text is set to a new text (after the ids were checked) with the path of the to-object as seen
// from the from-object, using ".." steps; the caller frees it.
uint32_t OBJSYS_CreateRelativeObjectPath(OBJSYS_ObjectIdClass *from, OBJSYS_ObjectIdClass *to, char **text);
// Appends to *text the path from below the base object down to the object ("." for the base).
uint32_t OBJSYS_CreateRelativeObjectPartPath(OBJSYS_ObjectIdClass *base, OBJSYS_ObjectIdClass *id, char **text);

// Rewrites an id answered to a caller on another machine through the caller's transfer driver;
// local callers leave it as it is. 1, or 0 after the message when the caller's driver cannot be
// asked: the GetObjectId request then fails and no id is answered. The Root's own GetObjectId
// ends with it too.
uint32_t OBJSYS_AdjustObjectId(OBJSYS_ObjectIdClass *answer, const OBJSYS_ObjectIdClass *caller);
// Sends the 35-byte GetObjectId answer with the id to the caller and marks the request
// asynchronous; 1, or 0 with a message.
uint32_t OBJSYS_SendObjectIdAnswer(OBJSYS_ObjectRecord *self, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block,
                                   const OBJSYS_ObjectIdClass &answer);

// GetObjectId of BaseClass (level 0): the argument text is one name: ".", "..", a shortcut or a
// child's name; answers the id, the null id when nothing matched.
uint32_t BaseClass_GetObjectId(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
