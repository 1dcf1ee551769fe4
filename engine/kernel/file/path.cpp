// Path operations of the file unit: separators, removal of "." and ".." components, splits.
#include "kernel/file/file.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"

// A new block holding the first length characters of text and a terminator.
// The length is at most the text's own.
static char *FILE_CopyPart(const char *text, size_t length) {
  char *copy = STR_StringDup(text);
  if (copy) copy[length] = 0;
  return copy;
}

uint32_t FILE_IsSlash(char character) { return character == '/' || character == '\\'; }

// Both characters are separators, so the first and last separator of either kind is meant:
// a path joined from "/" parts and a "\" tail splits at its true last separator.
char *FILE_GetFirstSlash(const char *path) {
  for (const char *p = path; *p; p++)
    if (FILE_IsSlash(*p)) return (char *)p;
  return nullptr;
}

char *FILE_GetLastSlash(const char *path) {
  const char *last = nullptr;
  for (const char *p = path; *p; p++)
    if (FILE_IsSlash(*p)) last = p;
  return (char *)last;
}

uint32_t FILE_ConvertBackslashToSlash(char *path) {
  for (char *p = path; *p; p++)
    if (*p == '\\') *p = '/';
  return 1;
}

uint32_t FILE_ConvertSlashToBackslash(char *path) {
  for (char *p = path; *p; p++)
    if (*p == '/') *p = '\\';
  return 1;
}

// Removes every "." component that a separator follows, with the separators behind it, so
// "./a/./b" becomes "a/b". Only whole components count: "x./y" and "a/." stay as they are.
uint32_t FILE_RemoveThisDir(char *path) {
  size_t i = 0;
  while (path[i]) {
    if (path[i] == '.' && (i == 0 || FILE_IsSlash(path[i - 1])) && FILE_IsSlash(path[i + 1])) {
      size_t end = i + 1;
      while (FILE_IsSlash(path[end])) end++;
      MEM_MemMove(path + i, path + end, STR_StringLen(path + end) + 1);
      continue;
    }
    i++;
  }
  return 1;
}

// Is there a ".." component at position i?
static bool FILE_IsParentComponent(const char *path, size_t i) {
  return path[i] == '.' && path[i + 1] == '.' && (i == 0 || FILE_IsSlash(path[i - 1])) &&
         (path[i + 2] == 0 || FILE_IsSlash(path[i + 2]));
}

// Removes every ".." component together with the name in front of it: "a/b/../c" becomes
// "a/c", "a/b/.." becomes "a/". A ".." without a name in front ("../a", "/../a") stays, and
// names that merely contain two dots ("a/b../c") are names like any other.
uint32_t FILE_RemoveParentDir(char *path) {
  size_t start = 0;
  for (;;) {
    size_t dots = start;
    while (path[dots] && !FILE_IsParentComponent(path, dots)) dots++;
    if (!path[dots]) return 1;
    if (dots == start) {  // nothing in front of it that it could take away
      start = dots + 2;
      continue;
    }
    // path[dots - 1] is the separator behind the parent name; find where that name begins.
    size_t begin = dots - 1;
    while (begin > start && !FILE_IsSlash(path[begin - 1])) begin--;
    size_t nameLength = dots - 1 - begin;
    if (nameLength == 0) {  // "/.." or "a//..": no name to take away
      start = dots + 2;
      continue;
    }
    if (nameLength == 1 && path[begin] == '.') {  // "./..": the "." goes, the ".." stays
      MEM_MemMove(path + begin, path + dots, STR_StringLen(path + dots) + 1);
      continue;
    }
    if (path[dots + 2] == 0) {
      path[begin] = 0;
      return 1;
    }
    MEM_MemMove(path + begin, path + dots + 3, STR_StringLen(path + dots + 3) + 1);
  }
}

uint32_t FILE_AdjustPath(char *path) {
  FILE_RemoveThisDir(path);
  FILE_RemoveParentDir(path);
  return 1;
}

// Splits at the last separator into new copies of the directory and the name part; without
// a separator the directory is ".". Either address may be null.
static uint32_t FILE_SplitNameFromDirectory(const char *path, char **directory, char **name) {
  const char *slash = FILE_GetLastSlash(path);
  char *dir = nullptr;
  char *file = nullptr;
  if (slash) {
    if (directory && !(dir = FILE_CopyPart(path, slash - path))) return 0;
    if (name && !(file = FILE_CopyPart(slash + 1, STR_StringLen(slash + 1)))) {
      if (dir) MEM_FreeMem(&dir);
      return 0;
    }
  } else {
    if (directory && !(dir = FILE_CopyPart(".", 1))) return 0;
    if (name && !(file = FILE_CopyPart(path, STR_StringLen(path)))) {
      if (dir) MEM_FreeMem(&dir);
      return 0;
    }
  }
  if (directory) *directory = dir;
  if (name) *name = file;
  return 1;
}

uint32_t FILE_SplitPathFile(const char *path, char **directory, char **name) {
  return FILE_SplitNameFromDirectory(path, directory, name);
}

uint32_t FILE_SplitPathFileExtension(const char *path, char **directory, char **name, char **extension) {
  char *dir = nullptr;
  char *file = nullptr;
  if (!FILE_SplitNameFromDirectory(path, directory ? &dir : nullptr, &file)) return 0;
  if (extension) {
    char *dot = STR_CharInStringRev(file, '.');
    char *ext = dot ? FILE_CopyPart(dot + 1, STR_StringLen(dot + 1)) : FILE_CopyPart("", 0);
    if (!ext) {
      if (dir) MEM_FreeMem(&dir);
      MEM_FreeMem(&file);
      return 0;
    }
    if (dot) *dot = 0;
    *extension = ext;
  }
  if (directory) *directory = dir;
  if (name)
    *name = file;
  else
    MEM_FreeMem(&file);
  return 1;
}

// A new copy of the name without its extension: cut at the last "." of the last component,
// so dots in directory names stay.
char *FILE_RemoveExtension(const char *name) {
  const char *slash = FILE_GetLastSlash(name);
  const char *component = slash ? slash + 1 : name;
  const char *dot = STR_CharInStringRev(component, '.');
  return FILE_CopyPart(name, dot ? (size_t)(dot - name) : STR_StringLen(name));
}
