// Shared libraries: load by path, look symbols up, release.
#pragma once

// Loads the library at path; a path without a separator is taken in the current directory,
// never searched for along the system's library path. Null on failure.
void *PLAT_LibraryLoad(const char *path);
void *PLAT_LibrarySymbol(void *library, const char *name);
unsigned PLAT_LibraryFree(void *library);
// The system's text for the latest failure of the calls above, or null.
const char *PLAT_LibraryError();
// The handle of the program's own module.
void *PLAT_LibraryProgram();
