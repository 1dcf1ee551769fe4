// The finishing steps of the setup run: the desktop shortcut, the product font, the program group
// with its shortcuts and the readme; and the uninstall log of what the run made outside the
// installation directory.
#pragma once
#include <cstdint>
#include <string>

// Each of these reports its failure through the error box.
uint32_t CreateDesktopShortcut();
uint32_t InstallProductFont();
// The group is one folder name in the start menu's programs folder: not empty, no "/", not "."
// or "..".
uint32_t CreateProgramGroup(const std::string &groupName, uint32_t openReadme);

// A shortcut to the target; the working directory "." stands for the target's own directory.
uint32_t CreateShellLink(const std::string &target, const std::string &arguments, const std::string &shortcutFile,
                         const std::string &workingDirectory);
uint32_t CreateInternetShortcut(const std::string &shortcutFile, const std::string &address);

// Appends the kind, "://", the path and a line feed to the uninstall log.
void AddUninstallEntry(const char *kind, const std::string &path);
// Writes the log as "Uinstall.txt" into the installation directory, every line ended by a
// carriage return and a line feed. A whole run's log names what the run made; a run that ends
// otherwise (cancelled, or stopped by an error) may have replaced nothing of an earlier
// installation, so its log keeps the entries that an earlier run left and adds its own.
enum UninstallLogKind : uint32_t { UninstallLogOfWholeRun = 0, UninstallLogOfUnfinishedRun = 1 };
uint32_t WriteUninstallLog(UninstallLogKind kind = UninstallLogOfWholeRun);
