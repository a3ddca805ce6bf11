#pragma once
// Keeping the program folder provisioned with skin packages, and loading the current skin.
// Every path below is the program folder (ending in "/") + a lower-case relative path:
// rubrica/, day/, skins/ (installed packages, skins/default.agx), current/ (current/current.agx
// and the unpacked skin) and the optional extra package oem.oem.
#include <string>
#include <vector>

#include "core/pages/TemplateSet.h"
#include "core/skins/SkinInfo.h"
#include "core/text/Translate.h"

namespace agendix {

// Where start-up errors go before any window exists: the program shows them in a plain message
// box with an error icon and one OK button. Tests record them.
class StartupReporter {
  public:
    virtual ~StartupReporter() = default;
    virtual void ShowError(const std::string& text) = 0;
};

// True when appDir + "oem.oem" passes the deep integrity test. A missing one is the optional
// package's normal state: it is made as an empty package, and the answer is true.
bool TestOemPackage(const std::string& appDir);

// Creates the missing folders and puts a current and a default skin package in place, copying a
// package only where none is yet. Returns false after reporting one of its two fatal conditions
// (no package to be found); the caller then ends the program. Never ends the process itself.
bool ProvisionFolders(const std::string& appDir, StartupReporter& reporter);

// Loads current/current.agx: its eleven templates into the lists of templates (a template the
// package lacks leaves its list empty; the output list is not touched), every other entry whose
// name does not begin with "_" unpacked into current/ under its lower-case name, its description
// into info; then unpacks every entry of oem.oem over them (creating an empty oem.oem when it is
// missing). Entry names that would leave current/ are not unpacked. Returns the version verdict:
// true when the skin's MinVersion is not greater than ProgramVersion.
// Throws ArchiveError (core/archive/Archive.h) when current/current.agx cannot be opened as an
// archive.
bool ActivateSkin(const std::string& appDir, TemplateSet& templates, SkinInfo& info);

// Makes the package at path the current one: it is copied into current/ first, then everything
// else there goes and the copy becomes current/current.agx, so a failed copy leaves the current
// skin whole. False when it could not be put in place. Does not activate it.
bool MakePackageCurrent(const std::string& appDir, const std::string& package);

// The packages that can stand in for a current skin that fails, best first: skins/default.agx,
// the installed packages of installedSkins (their default.agx first), then the other packages of
// skins/ in name order. A package with the same bytes as current/current.agx or as one listed
// before it is left out.
std::vector<std::string> StandInSkinPackages(const std::string& appDir,
                                             const std::string& installedSkins);

class Archive;

// Replaces each of the eleven template lists by the lines of the package's entry of that name
// (empty when the package lacks it). The output list is not touched.
void ReadSkinTemplates(Archive& package, TemplateSet& templates, bool stamp);

// The error texts of start-up, shown as they stand.
inline constexpr const char* kNoSkinFoldersText =
    TrNoop("The folders \"Skins\" and \"Current\" are missing. Agendix cannot continue.");
inline constexpr const char* kNoSkinFoundText = TrNoop("No skin can be found.");
inline constexpr const char* kBadOemText = TrNoop("The file OEM.OEM is damaged or missing.");
inline constexpr const char* kSkinTooNewText =
    TrNoop("The selected skin needs a later version of Agendix. Agendix cannot continue.");

}  // namespace agendix
