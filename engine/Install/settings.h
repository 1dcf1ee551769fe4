// The product texts of the setup program, fixed when it is built, and the title built from them.
#pragma once
#include <string>

struct InstallerSettingsRecord {
  const char *makerName;
  const char *productName;
  const char *backgroundImageFile;
  const char *windowIconFile;
  const char *licenceTextFile;
  const char *welcomeTextFile;
  const char *productArchive;
  const char *engineProgram;    // relative to the installation directory
  const char *webSiteAddress;
  const char *readmeDocument;   // relative to the installation directory
  const char *fontFile;         // relative to the installation directory
  const char *fontFaceName;     // nothing in the setup run uses it
};

extern const InstallerSettingsRecord InstallerSettings;

// The title of the background window, the dialogs and every message box: the maker name, ", ",
// the product name and " Installer".
std::string BuildSetupTitle();
