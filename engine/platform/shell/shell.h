// The desktop shell for the setup program: the base directory of programs, the desktop and the
// start menu's programs folder (XDG places), shortcuts as desktop entries, the user's fonts,
// opening a document with its default application and the free space of a disk.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The base directory of installed programs: "/opt" for root, else the user's data directory
// ($XDG_DATA_HOME, by default ~/.local/share). 0 when there is no home directory to build it on.
uint32_t PLAT_GetProgramFilesDirectory(std::string *path);

// The folders of the desktop shell, made when missing.
enum : uint32_t {
  PLAT_FolderDesktop = 0,   // XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Desktop
  PLAT_FolderPrograms = 1   // the start menu's programs: $XDG_DATA_HOME/applications
};
// 0 when there is no home directory or the folder cannot be made.
uint32_t PLAT_GetShellFolder(uint32_t folder, std::string *path);

// Writes a shortcut to a program (or a document, opened with its default application) as a
// desktop entry of type Application: its name is the file's name without ".desktop", the
// working directory is its Path; the file is replaced and marked executable. Arguments are
// given as a desktop entry's Exec line writes them (nothing for none).
uint32_t PLAT_CreateShellLink(const char *file, const char *target, const char *arguments,
                              const char *workingDirectory);
// Writes a shortcut to an address as a desktop entry of type Link.
uint32_t PLAT_CreateInternetShortcut(const char *file, const char *address);

// Makes the font file available to the user's programs: checks that it holds a font, links it
// into the user's font folder ($XDG_DATA_HOME/fonts) and brings the font cache up to date.
uint32_t PLAT_InstallFont(const char *fontFile);

// Opens the document with its default application; does not wait for it. 0 when the opener
// cannot be started.
uint32_t PLAT_OpenDocument(const char *path);

// The bytes the calling user may still write on the file system of the directory.
uint32_t PLAT_GetFreeDiskBytes(const char *directory, uint64_t *bytes);

// The mount points of file systems that are not on a local disk: kernel and memory file systems
// (proc, sysfs, devtmpfs, tmpfs ...), network file systems and removable or optical media, read
// from /proc/self/mountinfo. 0 when the mount table cannot be read.
uint32_t PLAT_GetNonDiskMountPoints(std::vector<std::string> *mountPoints);
