#include "core/app/Startup.h"

#include <exception>
#include <filesystem>

#include "core/archive/Archive.h"
#include "core/skins/SkinInfo.h"
#include "core/text/Translate.h"

namespace agendix {
namespace {

constexpr const char* kSkinFailureText = TrNoop("Cannot activate the current skin:");
constexpr const char* kEmptySkinText = TrNoop("The current skin holds no pages.");
constexpr const char* kNoStandInText = TrNoop("No other installed skin can be used.");

bool HoldsPackage(const std::filesystem::path& folder) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".agx") return true;
    return false;
}

// A package without a single page template shows an empty window (a missing current package is
// made again as an empty one).
bool HoldsNoTemplate(TemplateSet& templates) {
    for (const char* name : TemplateSet::kNames)
        if (!templates.ByName(name)->empty()) return false;
    return true;
}

// The skin's name from its description, else the package's file name.
std::string PackageSkinName(const std::string& package) {
    try {
        Archive archive(package, false, ArchiveAccess::ReadOnly);
        std::string text;
        if (archive.ReadEntryText("_skin.ini", text, false) != kEntryNotDone) {
            const std::string name = ParseSkinInfo(text).SkinName;
            if (!name.empty()) return name;
        }
    } catch (const std::exception&) {
    }
    return std::filesystem::path(package).stem().string();
}

}  // namespace

std::string SkinStandInMessage(const std::string& skinName) {
    return FormatText(Tr("Agendix uses the skin \"%s\" in its place."), skinName);
}

int CopyInstalledSkins(const std::string& appDir, const std::string& installedSkins,
                       const std::string& language) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (installedSkins.empty() || HoldsPackage(appDir + "skins") ||
        fs::exists(appDir + "current/current.agx", ec))
        return 0;
    if (!fs::is_directory(installedSkins, ec)) return 0;
    fs::create_directories(appDir + "skins", ec);
    int copied = 0;
    for (fs::directory_iterator it(installedSkins, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".agx") continue;
        std::error_code copyError;
        if (fs::copy_file(it->path(), appDir + "skins/" + it->path().filename().string(),
                          fs::copy_options::skip_existing, copyError))
            ++copied;
    }
    // The bundled skins come in English and as "<name>-<language>.agx": the default skin of a
    // new folder speaks the user's language, and the English one stays beside it.
    const std::string ownDefault = appDir + "skins/default-" + language + ".agx";
    if (copied > 0 && language != "en" && !language.empty() &&
        fs::exists(installedSkins + "/default-" + language + ".agx", ec) &&
        fs::exists(ownDefault, ec)) {
        fs::rename(appDir + "skins/default.agx", appDir + "skins/default-en.agx", ec);
        if (!ec) fs::rename(ownDefault, appDir + "skins/default.agx", ec);
    }
    // A folder set up here is a fresh install: give it the empty extra package the first start
    // would otherwise make after warning that it is missing.
    if (copied > 0 && !fs::exists(appDir + "oem.oem", ec)) {
        try {
            Archive oem(appDir + "oem.oem");
        } catch (const ArchiveError&) {
        }
    }
    return copied;
}

bool IsSoleArgument(const std::vector<std::string>& arguments, const std::string& word) {
    return arguments.size() == 1 && LowerAscii(arguments[0]) == LowerAscii(word);
}

Startup::Startup(std::string appDir, SkinSetup& skins, MessageBoxView& messages, bool keepPageFile,
                 std::string installedSkins)
    : appDir_(std::move(appDir)),
      installedSkins_(std::move(installedSkins)),
      skins_(skins),
      messages_(messages),
      pageFile_(PageFilePath(appDir_), keepPageFile) {}

int Startup::Run() {
    CopyInstalledSkins(appDir_, installedSkins_);
    bool oemFine = false;
    try {
        oemFine = skins_.TestOemPackage();
    } catch (const std::exception&) {
    }
    if (!oemFine) messages_.ShowMessageBox(Tr(kOemPackageMessage), MessageBoxIcon::Error);

    try {
        std::string fatal;
        if (!skins_.ProvisionFolders(fatal)) {
            messages_.ShowMessageBox(fatal, MessageBoxIcon::Error);
            return 1;
        }

        // The template lists exist (empty) from here on: templates_ was made with this object.
        // A skin that cannot be used gives way to a stand-in, so that no start ends the same way
        // as the one before.
        std::string failure;
        try {
            if (!skins_.ActivateSkin(templates_))
                failure = Tr(kSkinTooNewMessage);
            else if (HoldsNoTemplate(templates_))
                failure = Tr(kEmptySkinText);
        } catch (const std::exception& error) {
            failure = std::string(Tr(kSkinFailureText)) + kLineBreak + error.what();
        }
        if (!failure.empty()) {
            std::string standIn;
            if (!FallBackToBundledSkin(standIn)) {
                messages_.ShowMessageBox(failure + kLineBreak + Tr(kNoStandInText),
                                         MessageBoxIcon::Error);
                return 1;
            }
            messages_.ShowMessageBox(failure + kLineBreak + SkinStandInMessage(standIn),
                                     MessageBoxIcon::Error);
        }

        if (!pageFile_.Open()) {
            messages_.ShowMessageBox(Tr(kPageFileMessage), MessageBoxIcon::Error);
            return 1;
        }
    } catch (const std::exception& error) {
        messages_.ShowMessageBox(std::string(Tr(kSkinFailureText)) + kLineBreak + error.what(),
                                 MessageBoxIcon::Error);
        return 1;
    }
    return 0;
}

bool Startup::FallBackToBundledSkin(std::string& skinName) {
    if (!standInsListed_) {
        standIns_ = StandInSkinPackages(appDir_, installedSkins_);
        standInsListed_ = true;
    }
    while (nextStandIn_ < standIns_.size()) {
        const std::string& package = standIns_[nextStandIn_++];
        if (!MakePackageCurrent(appDir_, package)) continue;
        try {
            if (skins_.ActivateSkin(templates_) && !HoldsNoTemplate(templates_)) {
                skinName = PackageSkinName(package);
                return true;
            }
        } catch (const std::exception&) {
        }
    }
    return false;
}

}  // namespace agendix
