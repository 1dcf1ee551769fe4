// The product texts of the setup program.
#include "Install/settings.h"

const InstallerSettingsRecord InstallerSettings = {
    "Brask-Software",                 // maker
    "Ormelis Player",                 // product
    "Install.bmp",                    // background image
    "SetupIcon.bmp",                  // window icon
    "License.txt",                    // licence text
    "Welcome.txt",                    // welcome text
    "OrmelisPlayer.zip",              // product archive
    "engine/OrmelisPlayer",           // engine program
    "https://brask-software.example/",  // the maker's web site
    "Docs/Readme.htm",                // readme document
    "Fonts/OrmelisPlayer.ttf",        // the product's font
    "Ormelis Player",                 // the font's face name
};

std::string BuildSetupTitle() {
  return std::string(InstallerSettings.makerName) + ", " + InstallerSettings.productName + " Installer";
}
