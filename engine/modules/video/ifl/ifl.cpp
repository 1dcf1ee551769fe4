// The image-list reader: the list read line by line, each name opened through VIDEO_Open from the list's directory
// (joined to the name, the process's current directory untouched) into a record kept in the locked list.
#include "modules/video/ifl/ifl.h"

#include <cstring>
#include <new>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"

namespace {

// How many lists the calling thread is opening within one another.
thread_local uint32_t openDepth = 0;

class DepthGuard {
 public:
  DepthGuard() { openDepth++; }
  ~DepthGuard() { openDepth--; }
  DepthGuard(const DepthGuard &) = delete;
  DepthGuard &operator=(const DepthGuard &) = delete;
};

uint32_t RefuseNamed(uint16_t line, const char *function, uint32_t level, const char *text, const char *name,
                     const char *rest) {
  GUI_StringClass message;
  message.AddString(text).AddString(name).AddString(rest);
  return VIDEO_Refuse(__FILE__, line, function, level, message.GetData());
}

MEM_ArrayClass<VIDEO_Video> *MakeList() {
  void *memory = MEM_GetMem(static_cast<uint32_t>(sizeof(MEM_ArrayClass<VIDEO_Video>)));
  return memory != nullptr ? new (memory) MEM_ArrayClass<VIDEO_Video>() : nullptr;
}

void DestroyList(IFL_VideoData *data) {
  if (data->images == nullptr) return;
  data->images->~MEM_ArrayClass<VIDEO_Video>();
  MEM_FreeMem(&data->images);
  data->images = nullptr;
}

// The list's directory: the text before its name's last "/", or, when it has none, before its last "\\"; "." when
// it has neither. (A "/" is looked for first: "a/b\\c.ifl" has the directory "a".) Null when memory is short.
char *DirectoryOf(const char *fileName) {
  const char *slash = STR_CharInStringRev(fileName, '/');
  if (slash == nullptr) slash = STR_CharInStringRev(fileName, '\\');
  if (slash == nullptr) return STR_StringDup(".");
  GUI_StringClass directory;
  directory.AddBytes(fileName, static_cast<uint32_t>(slash - fileName));
  return STR_StringDup(directory.GetData() != nullptr ? directory.GetData() : "");
}

bool IsAbsolute(const char *name) { return name[0] == '/' || name[0] == '\\'; }

// The listed name as a path from the current directory: a relative name is joined to the list's directory, and a
// backslash, the separator of lists written on Windows, becomes "/". Null when memory is short.
char *ResolveName(const char *directory, const char *line) {
  GUI_StringClass path;
  if (!IsAbsolute(line) && !STR_StringCompare(directory, ".")) path.AddString(directory).AddChar('/');
  path.AddString(line);
  if (path.GetData() == nullptr) return nullptr;
  char *resolved = STR_StringDup(path.GetData());
  if (resolved != nullptr)
    for (char *c = resolved; *c != 0; c++)
      if (*c == '\\') *c = '/';
  return resolved;
}

// Opens the listed name into a record and appends it; a name that fails is reported and left out.
void OpenEntry(const char *listName, const char *directory, const char *line, VIDEO_Video *video,
               IFL_VideoData *data) {
  char *name = ResolveName(directory, line);
  VIDEO_Video entry{};
  if (name == nullptr || !VIDEO_Open(name, &entry)) {
    if (name != nullptr) MEM_FreeMem(&name);
    RefuseNamed((uint16_t)__LINE__, "IFL_Open", ERR_User, "IFL_Open, Failed to open IFL image video (\"", listName,
                "\").\n");
    return;
  }
  MEM_FreeMem(&name);
  uint32_t added = 0;
  {
    MEM_WriteAccessArrayClass<VIDEO_Video> list(data->images, "IFL_Open");
    added = list.Append(entry);
    if (added) video->frameCount++;
  }
  // A record the list cannot hold is closed again.
  if (!added) entry.Close(&entry);
}

}  // namespace

uint32_t IFL_Open(const char *fileName, VIDEO_Video *video) {
  // A list that names itself, or a chain of lists deeper than the limit, ends here instead of on the stack.
  if (openDepth >= IFL_MaxDepth)
    return RefuseNamed((uint16_t)__LINE__, __func__, ERR_User, "IFL_Open, Image lists nested too deeply (\"",
                       fileName, "\").\n");
  DepthGuard depth;
  IFL_VideoData *data = static_cast<IFL_VideoData *>(MEM_GetMem(sizeof(IFL_VideoData)));
  video->readerData = data;
  if (data == nullptr)
    return RefuseNamed((uint16_t)__LINE__, __func__, ERR_Administrator,
                       "IFL_Open, Failed to allocate IFL specific video data (\"", fileName, "\").\n");
  data->images = MakeList();
  if (data->images == nullptr) {
    MEM_FreeMem(&video->readerData);
    video->readerData = nullptr;
    return 0;  // the allocator has reported the shortage
  }
  video->frameCount = 0;
  video->framesPerSecond = 30;
  FILE_Handle *file = FILE_OpenFile(fileName, FILE_ModeRead | FILE_ModeText);
  if (file == nullptr) {
    DestroyList(data);
    MEM_FreeMem(&video->readerData);
    video->readerData = nullptr;
    return RefuseNamed((uint16_t)__LINE__, __func__, ERR_Debug, "IFL_Open, Failed to open IFL file (\"", fileName,
                       "\").\n");
  }
  char *directory = DirectoryOf(fileName);
  char line[IFL_LineSize];
  while (FILE_ReadText(line, IFL_LineSize, file)) {
    char *end = STR_CharInString(line, '\n');
    if (end != nullptr) *end = 0;
    if (line[0] == 0) continue;
    OpenEntry(fileName, directory != nullptr ? directory : ".", line, video, data);
  }
  if (directory != nullptr) MEM_FreeMem(&directory);
  FILE_CloseFile(file);
  video->Close = IFL_Close;
  video->GetImage = IFL_GetImage;
  video->isOpen = 1;
  GUI_StringClass text;
  text.AddString("Opened image: ").AddString(fileName).AddString("\n");
  VIDEO_Inform(__FILE__, (uint16_t)__LINE__, __func__, text.GetData());
  return 1;
}

VIDEO_Image *IFL_GetImage(VIDEO_Video *video, uint32_t frame) {
  if (video == nullptr || !video->isOpen || video->readerData == nullptr) return nullptr;
  IFL_VideoData *data = static_cast<IFL_VideoData *>(video->readerData);
  MEM_WriteAccessArrayClass<VIDEO_Video> list(data->images, __func__);
  if (frame < list.GetCount()) {
    VIDEO_Video &entry = list[frame];
    return entry.GetImage(&entry, 0);
  }
  GUI_StringClass text;
  text.AddString("IFL_GetImage, Inavlid frame number: ").AddUnsigned(frame).AddString(".\n");
  VIDEO_Refuse(__FILE__, (uint16_t)__LINE__, __func__, ERR_User, text.GetData());
  return nullptr;
}

uint32_t IFL_Close(VIDEO_Video *video) {
  if (video == nullptr) return 0;
  VIDEO_SetClosed(video);
  if (video->readerData == nullptr) return 0;
  IFL_VideoData *data = static_cast<IFL_VideoData *>(video->readerData);
  {
    MEM_WriteAccessArrayClass<VIDEO_Video> list(data->images, __func__);
    for (uint32_t i = 0; i < list.GetCount(); i++) list[i].Close(&list[i]);
  }
  DestroyList(data);
  MEM_FreeMem(&video->readerData);
  video->readerData = nullptr;
  VIDEO_Inform(__FILE__, (uint16_t)__LINE__, __func__, "Closed image.\n");
  return 1;
}
