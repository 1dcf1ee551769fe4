// The desktop shortcut, the product font, the program group with its shortcuts and the website
// link, the readme, and the uninstall log.
#include "Install/shortcuts.h"

#include <cstdio>

#include "Install/settings.h"
#include "Install/setup.h"
#include "platform/shell/shell.h"
#include "platform/system/files.h"

namespace {

std::string InInstallation(const std::string &relative) { return SetupState.installationDirectory + "/" + relative; }

std::string ShortcutFile(const std::string &folder, const std::string &name) { return folder + "/" + name + ".desktop"; }

}  // namespace

uint32_t CreateDesktopShortcut() {
  std::string desktop;
  if (!PLAT_GetShellFolder(PLAT_FolderDesktop, &desktop)) return ShowSetupError("Failed to get desktop directory");
  const std::string file = ShortcutFile(desktop, InstallerSettings.productName);
  if (!CreateShellLink(InInstallation(InstallerSettings.engineProgram), "", file, "."))
    return ShowSetupError("Failed to create short on desktop");
  AddUninstallEntry("file", file);
  return 1;
}

uint32_t InstallProductFont() {
  const std::string font = InInstallation(InstallerSettings.fontFile);
  if (!PLAT_InstallFont(font.c_str())) return ShowSetupError("Failed to install font");
  AddUninstallEntry("font", font);
  return 1;
}

uint32_t CreateProgramGroup(const std::string &groupName, uint32_t openReadme) {
  // The uninstaller removes the group directory: it must be a folder of its own in the programs
  // folder, never the programs folder itself or one outside it.
  if (groupName.empty() || groupName == "." || groupName == ".." || groupName.find('/') != std::string::npos)
    return ShowSetupError("Invalid program group name");
  std::string programs;
  if (!PLAT_GetShellFolder(PLAT_FolderPrograms, &programs)) return ShowSetupError("Failed to get programs folder");
  const std::string group = programs + "/" + groupName;
  const bool existed = PLAT_GetPathKind(group.c_str()) != PLAT_PathMissing;
  CreateDirectoryPath(group);
  if (!existed && PLAT_GetPathKind(group.c_str()) == PLAT_PathDirectory) AddUninstallEntry("dir", group);

  const struct {
    std::string file, target;
  } links[] = {
      {ShortcutFile(group, InstallerSettings.productName), InInstallation(InstallerSettings.engineProgram)},
      {ShortcutFile(group, "Uninstall"), InInstallation("Uinstall")},
      {ShortcutFile(group, "ReadMe"), InInstallation(InstallerSettings.readmeDocument)},
  };
  for (const auto &link : links)
    if (!CreateShellLink(link.target, "", link.file, ".")) return ShowSetupError("Failed to create product short cut");
  // Neither the readme nor the website link reports a failure.
  if (openReadme) PLAT_OpenDocument(InInstallation(InstallerSettings.readmeDocument).c_str());
  CreateInternetShortcut(ShortcutFile(group, std::string(InstallerSettings.makerName) + " Website"),
                         InstallerSettings.webSiteAddress);
  return 1;
}

uint32_t CreateShellLink(const std::string &target, const std::string &arguments, const std::string &shortcutFile,
                         const std::string &workingDirectory) {
  std::string directory = workingDirectory;
  if (directory == ".") {
    const size_t slash = target.rfind('/');
    directory = slash == std::string::npos ? std::string() : target.substr(0, slash == 0 ? 1 : slash);
  }
  return PLAT_CreateShellLink(shortcutFile.c_str(), target.c_str(), arguments.c_str(), directory.c_str());
}

uint32_t CreateInternetShortcut(const std::string &shortcutFile, const std::string &address) {
  return PLAT_CreateInternetShortcut(shortcutFile.c_str(), address.c_str());
}

void AddUninstallEntry(const char *kind, const std::string &path) {
  SetupState.uninstallLog += std::string(kind) + "://" + path + "\n";
}

uint32_t WriteUninstallLog() {
  std::FILE *file = nullptr;
  if (!SetupState.installationDirectory.empty())
    file = PLAT_OpenStream((SetupState.installationDirectory + "/Uinstall.txt").c_str(), "wb");
  if (!file) return ShowSetupError("Failed to create uninstallation file");
  const std::string text = InsertCarriageReturns(SetupState.uninstallLog);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) return ShowSetupError("Failed to create uninstallation file");
  return 1;
}
