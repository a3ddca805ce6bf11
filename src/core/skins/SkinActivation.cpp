#include "SkinActivation.h"
#include "platform/AsciiCase.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "archive/FArchive.h"
#include "skins/FindFileSL.h"

namespace agendix {
namespace fs = std::filesystem;

namespace {

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

void CreateFolder(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
}

// Copies only when the destination does not exist yet.
void CopyIfMissing(const std::string& from, const std::string& to) {
    std::error_code ec;
    if (fs::exists(to, ec)) return;
    fs::copy_file(from, to, fs::copy_options::skip_existing, ec);
}

// A name that stays inside the folder it is unpacked into.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

// The last resort of provisioning: any package anywhere under the program folder becomes both
// the current and the default package.
bool TakeAnyPackage(const std::string& appDir, StartupReporter& reporter) {
    std::vector<std::string> found;
    FindFiles(appDir, "*.agx", true, found);
    if (found.empty()) {
        reporter.ShowError(kNoSkinFoundText);
        return false;
    }
    CreateFolder(appDir + "skins");
    CreateFolder(appDir + "current");
    CopyIfMissing(found.front(), appDir + "current/current.agx");
    CopyIfMissing(found.front(), appDir + "skins/default.agx");
    return true;
}

// Unpacks the entries that unpack accepts into current/, under their lower-case names.
template <class Accept>
void UnpackEntries(TFArchive& archive, const std::string& currentDir, Accept unpack) {
    std::vector<std::string> names;
    archive.ListEntries(names);
    for (const std::string& stored : names) {
        const std::string name = LowerAscii(stored);
        if (!unpack(name) || !IsPlainFileName(name)) continue;
        try {
            // Data checks that differ do not stop the file from being unpacked.
            archive.ExtractEntry(stored, currentDir + name, true);
        } catch (const EFAError&) {
            // A name the archive refuses to write out is left inside the package.
        }
    }
}

}  // namespace

void ReadSkinTemplates(TFArchive& package, TemplateSet& templates, bool stamp) {
    for (const char* name : TemplateSet::kNames) {
        std::string text;
        LineList& list = *templates.ByName(name);
        list.clear();
        if (package.ReadEntryText(name, text, stamp) != kEntryNotDone) list = SplitLines(text);
    }
}

bool TestOemPackage(const std::string& appDir) {
    const std::string path = appDir + "oem.oem";
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    try {
        TFArchive archive(path);
        Tresult damage;
        return archive.TestArchive(2, damage);
    } catch (const EFAError&) {
        return false;
    }
}

bool ProvisionFolders(const std::string& appDir, StartupReporter& reporter) {
    const std::string rubrica = appDir + "rubrica", day = appDir + "day";
    const std::string skins = appDir + "skins", current = appDir + "current";
    const std::string defaultPackage = skins + "/default.agx";
    const std::string currentPackage = current + "/current.agx";

    if (!Exists(rubrica)) CreateFolder(rubrica);
    if (!Exists(day)) CreateFolder(day);

    if (!Exists(skins) && !Exists(current)) {
        std::vector<std::string> found;
        FindFiles(appDir, "*.agx", true, found);
        if (found.empty()) {
            reporter.ShowError(kNoSkinFoldersText);
            return false;
        }
        CreateFolder(current);
        CreateFolder(skins);
        CopyIfMissing(found.front(), currentPackage);
        CopyIfMissing(found.front(), defaultPackage);
    }

    if (!Exists(current)) {
        CreateFolder(current);
        if (Exists(defaultPackage)) {
            CopyIfMissing(defaultPackage, currentPackage);
        } else {
            std::vector<std::string> installed;
            FindFiles(skins + "/", "*.agx", false, installed);
            if (!installed.empty()) {
                CopyIfMissing(installed.front(), currentPackage);
                CopyIfMissing(installed.front(), defaultPackage);
            } else if (!TakeAnyPackage(appDir, reporter)) {
                return false;
            }
        }
    }

    if (!Exists(skins)) {
        CreateFolder(skins);
        std::vector<std::string> inCurrent;
        FindFiles(current + "/", "*.agx", false, inCurrent);
        if (!inCurrent.empty()) {
            CopyIfMissing(inCurrent.front(), defaultPackage);
        } else if (!TakeAnyPackage(appDir, reporter)) {
            return false;
        }
    }

    if (!Exists(defaultPackage)) CopyIfMissing(currentPackage, defaultPackage);
    return true;
}

bool ActivateSkin(const std::string& appDir, TemplateSet& templates, Tskin_info& info) {
    const std::string currentDir = appDir + "current/";
    bool verdict = true;
    {
        TFArchive skin(currentDir + "current.agx");
        ReadSkinTemplates(skin, templates, true);
        UnpackEntries(skin, currentDir, [&templates](const std::string& name) {
            return name[0] != '_' && templates.ByName(name) == nullptr;
        });
        std::string description;
        if (skin.ReadEntryText("_skin.ini", description, true) == kEntryNotDone)
            description.clear();
        info = ParseSkinInfo(description);
        verdict = SkinFitsProgram(info);
    }
    try {
        TFArchive oem(appDir + "oem.oem");
        UnpackEntries(oem, currentDir, [](const std::string&) { return true; });
    } catch (const EFAError&) {
        // A damaged extra package was already reported by TestOemPackage; the skin stands alone.
    }
    return verdict;
}

}  // namespace agendix
