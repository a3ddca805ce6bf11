#include "app/Startup.h"

#include <cstdio>
#include <exception>
#include <filesystem>

#include "archive/FArchive.h"

namespace agendix {
namespace {

constexpr const char* kSkinFailureText = "Impossibile attivare lo skin corrente:";

bool HoldsPackage(const std::filesystem::path& folder) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".agx") return true;
    return false;
}

}  // namespace

int CopyInstalledSkins(const std::string& appDir, const std::string& installedSkins) {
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
    // A folder set up here is a fresh install: give it the empty extra package the first start
    // would otherwise make after warning that it is missing.
    if (copied > 0 && !fs::exists(appDir + "oem.oem", ec)) {
        try {
            TFArchive oem(appDir + "oem.oem");
        } catch (const EFAError&) {
        }
    }
    return copied;
}

bool IsSoleArgument(const std::vector<std::string>& arguments, const std::string& word) {
    return arguments.size() == 1 && LowerAscii(arguments[0]) == LowerAscii(word);
}

UnitStartup::UnitStartup(std::string appDir, SkinSetup& skins, MessageBoxView& messages,
                         bool keepPageFile, std::string installedSkins)
    : appDir_(std::move(appDir)),
      installedSkins_(std::move(installedSkins)),
      skins_(skins),
      messages_(messages),
      pageFile_(PageFilePath(appDir_), keepPageFile) {}

int UnitStartup::Run() {
    CopyInstalledSkins(appDir_, installedSkins_);
    bool oemFine = false;
    try {
        oemFine = skins_.TestOemPackage();
    } catch (const std::exception&) {
    }
    if (!oemFine) messages_.ShowMessageBox(kOemPackageMessage, MessageBoxIcon::Error);

    try {
        std::string fatal;
        if (!skins_.ProvisionFolders(fatal)) {
            messages_.ShowMessageBox(fatal, MessageBoxIcon::Error);
            return 1;
        }

        // The template lists exist (empty) from here on: templates_ was made with this object.
        if (!skins_.ActivateSkin(templates_)) {
            messages_.ShowMessageBox(kSkinTooNewMessage, MessageBoxIcon::Error);
            // Drop the refused package, so that the next start can put a usable one in place.
            std::remove((appDir_ + "current/current.agx").c_str());
            if (!skins_.ProvisionFolders(fatal))
                messages_.ShowMessageBox(fatal, MessageBoxIcon::Error);
            return 1;
        }

        if (!pageFile_.Open()) {
            messages_.ShowMessageBox(kPageFileMessage, MessageBoxIcon::Error);
            return 1;
        }
    } catch (const std::exception& error) {
        messages_.ShowMessageBox(std::string(kSkinFailureText) + kLineBreak + error.what(),
                                 MessageBoxIcon::Error);
        return 1;
    }
    return 0;
}

}  // namespace agendix
