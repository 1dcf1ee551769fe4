// Shared libraries: load by path, look symbols up, release.
#pragma once

// Loads the library at path; a path without a separator is taken in the current directory,
// never searched for along the system's library path. A file that is not a whole shared object
// of this machine (see below) is not handed to the system's loader. Null on failure.
void *PLAT_LibraryLoad(const char *path);
void *PLAT_LibrarySymbol(void *library, const char *name);
// 1 when the file is a 64-bit little-endian x86-64 shared object whose header, program headers
// and mapped segments all lie inside the file.
unsigned PLAT_LibraryFileIsWhole(const char *path);
unsigned PLAT_LibraryFree(void *library);
// The system's text for the latest failure of the calls above, or null.
const char *PLAT_LibraryError();
// The handle of the program's own module.
void *PLAT_LibraryProgram();
