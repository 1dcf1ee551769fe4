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

// The entries of an uninstall log that an earlier run left in the installation, each ended by a
// line feed; none when there is no log.
static std::string ReadEarlierUninstallLog(const std::string &fileName) {
  std::FILE *file = PLAT_OpenStream(fileName.c_str(), "rb");
  if (!file) return std::string();
  std::string text, entries;
  char buffer[4096];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
  std::fclose(file);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) entries += line + "\n";
    start = end + 1;
  }
  return entries;
}

// What an earlier run into the same installation recorded, followed by this run's entries that it
// does not hold yet.
static std::string MergedUninstallLog(const std::string &earlier) {
  std::string merged = earlier;
  size_t start = 0;
  const std::string &log = SetupState.uninstallLog;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string entry = log.substr(start, end - start) + "\n";
    if (("\n" + merged).find("\n" + entry) == std::string::npos) merged += entry;
    start = end + 1;
  }
  return merged;
}

uint32_t WriteUninstallLog(UninstallLogKind kind) {
  std::FILE *file = nullptr;
  std::string earlier;
  const std::string fileName = SetupState.installationDirectory + "/Uinstall.txt";
  if (!SetupState.installationDirectory.empty()) {
    if (kind == UninstallLogOfUnfinishedRun) earlier = ReadEarlierUninstallLog(fileName);
    file = PLAT_OpenStream(fileName.c_str(), "wb");
  }
  if (!file) return ShowSetupError("Failed to create uninstallation file");
  const std::string text = InsertCarriageReturns(MergedUninstallLog(earlier));
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) return ShowSetupError("Failed to create uninstallation file");
  return 1;
}
