#pragma once
// What runs before any window exists: the OEM package test, folder provisioning, the template
// lists, skin activation and, in its kept form, the page file.
#include <string>
#include <vector>

#include "core/app/MainViews.h"
#include "core/app/PageFile.h"
#include "core/pages/TemplateSet.h"
#include "core/platform/AppDir.h"
#include "core/skins/SkinActivation.h"
#include "core/text/Translate.h"

namespace agendix {

inline constexpr const char* kOemPackageMessage = kBadOemText;
inline constexpr const char* kSkinTooNewMessage = kSkinTooNewText;
inline constexpr const char* kPageFileMessage = TrNoop("Cannot create the temporary HTML file.");

// The line added to the message about a skin that cannot be used, once another one took its
// place: says which.
std::string SkinStandInMessage(const std::string& skinName);

class Startup {
  public:
    // appDir ends in "/"; the page file is kept open for the whole run when keepPageFile is set;
    // installedSkins: where a program folder without skins takes them from (see
    // InstalledSkinsDir).
    Startup(std::string appDir, SkinSetup& skins, MessageBoxView& messages,
            bool keepPageFile = !IsNT, std::string installedSkins = InstalledSkinsDir());

    // A program folder without any skin package first gets the installed ones. Then runs the
    // steps in order, showing their messages as error boxes. 0 when the program goes on;
    // otherwise the exit status of a program that has to end (the message was shown).
    int Run();

    // Puts the next stand-in package in place of a current skin that cannot be used (see
    // StandInSkinPackages) and activates it; each is tried once. False when none is left that
    // activates; skinName receives the name of the skin taken.
    bool FallBackToBundledSkin(std::string& skinName);

    TemplateSet& Templates() { return templates_; }
    PageFile& Page() { return pageFile_; }
    const std::string& AppDir() const { return appDir_; }

  private:
    std::string appDir_;
    std::string installedSkins_;
    SkinSetup& skins_;
    MessageBoxView& messages_;
    TemplateSet templates_;
    PageFile pageFile_;
    std::vector<std::string> standIns_;
    bool standInsListed_ = false;
    size_t nextStandIn_ = 0;
};

// Copies the "*.agx" packages of installedSkins into appDir + "skins/" when appDir holds no skin
// package at all (neither in "skins/" nor as "current/current.agx"), and then gives the new folder
// an empty "oem.oem". The default package is the bundled one of language (see the skins' README)
// when there is one. Returns how many packages it copied.
int CopyInstalledSkins(const std::string& appDir, const std::string& installedSkins,
                       const std::string& language = MessagesLanguage());

// Whether the command line (without the program's name) is exactly one argument equal to word,
// compared without regard to case.
bool IsSoleArgument(const std::vector<std::string>& arguments, const std::string& word);

}  // namespace agendix
