// The image-list reader: the list read line by line, each name opened through VIDEO_Open from the list's directory
// (joined to the name, the process's current directory untouched) into a record kept in the locked list.
#include "modules/video/ifl/ifl.h"

#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"

namespace {

// The lists that the calling thread is opening, one within another, and the files their lines have opened so far:
// one of these lives for each outermost open.
struct OpenChain {
  std::vector<std::string> lists;  // resolved paths, outermost first
  uint32_t opens = 0;
  bool exhausted = false;  // the lines opened IFL_MaxOpens files: every list of the chain fails
};
thread_local OpenChain *openChain = nullptr;

// Starts a chain for an outermost open and ends it again; a nested open joins the chain it finds.
class ChainGuard {
 public:
  explicit ChainGuard(std::string resolved) : owner_(openChain == nullptr) {
    if (owner_) openChain = &own_;
    openChain->lists.push_back(std::move(resolved));
  }
  ~ChainGuard() {
    openChain->lists.pop_back();
    if (owner_) openChain = nullptr;
  }
  ChainGuard(const ChainGuard &) = delete;
  ChainGuard &operator=(const ChainGuard &) = delete;
  bool Outermost() const { return owner_; }

 private:
  OpenChain own_;
  bool owner_;
};

// The list's path as the file system resolves it (links and "." or ".." parts followed), so that one file named in
// two ways is known as one; the name as given when it cannot be resolved.
std::string ResolvedPath(const char *fileName) {
  std::string host(fileName);
  for (char &c : host)
    if (c == '\\') c = '/';
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(host, error);
  return error ? host : resolved.string();
}

bool OnChain(const std::string &resolved) {
  if (openChain == nullptr) return false;
  for (const std::string &list : openChain->lists)
    if (list == resolved) return true;
  return false;
}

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
  // Every line counts against the files one outermost list may open, whether its file opens or not.
  if (++openChain->opens > IFL_MaxOpens) {
    openChain->exhausted = true;
    return;
  }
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

// Closes every record of the list and frees the reader's data.
void ReleaseList(VIDEO_Video *video) {
  IFL_VideoData *data = static_cast<IFL_VideoData *>(video->readerData);
  {
    MEM_WriteAccessArrayClass<VIDEO_Video> list(data->images, "IFL_Close");
    for (uint32_t i = 0; i < list.GetCount(); i++) list[i].Close(&list[i]);
  }
  DestroyList(data);
  MEM_FreeMem(&video->readerData);
  video->readerData = nullptr;
}

}  // namespace

uint32_t IFL_Open(const char *fileName, VIDEO_Video *video) {
  // Nesting ends here instead of on the stack.
  if (openChain != nullptr && openChain->lists.size() >= IFL_MaxDepth)
    return RefuseNamed((uint16_t)__LINE__, __func__, ERR_User, "IFL_Open, Image lists nested too deeply (\"",
                       fileName, "\").\n");
  // A list that is already being opened further out would open itself again and again.
  std::string resolved = ResolvedPath(fileName);
  if (OnChain(resolved))
    return RefuseNamed((uint16_t)__LINE__, __func__, ERR_User, "IFL_Open, Image list names itself (\"", fileName,
                       "\").\n");
  ChainGuard chain(std::move(resolved));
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
  while (!openChain->exhausted && FILE_ReadText(line, IFL_LineSize, file)) {
    char *end = STR_CharInString(line, '\n');
    if (end != nullptr) *end = 0;
    if (line[0] == 0) continue;
    OpenEntry(fileName, directory != nullptr ? directory : ".", line, video, data);
  }
  if (directory != nullptr) MEM_FreeMem(&directory);
  FILE_CloseFile(file);
  // Too many files: the list and every list around it fail, each giving back what it opened.
  if (openChain->exhausted) {
    ReleaseList(video);
    video->frameCount = 0;
    if (!chain.Outermost()) return 0;
    GUI_StringClass text;
    text.AddString("IFL_Open, Image list opens more than ")
        .AddUnsigned(IFL_MaxOpens)
        .AddString(" files (\"")
        .AddString(fileName)
        .AddString("\").\n");
    return VIDEO_Refuse(__FILE__, (uint16_t)__LINE__, __func__, ERR_User, text.GetData());
  }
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
  ReleaseList(video);
  VIDEO_Inform(__FILE__, (uint16_t)__LINE__, __func__, "Closed image.\n");
  return 1;
}
