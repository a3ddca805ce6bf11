/*
 * Provisions the program folder with skin packages and loads the current one. ProvisionFolders
 * runs its folder checks in a fixed order, and each check copies from whatever package the
 * previous one left, so that skins/default.agx and current/current.agx end up in place.
 * MakePackageCurrent replaces everything under current/ with one package. ActivateSkin reads that
 * package's templates and description, unpacks its other entries, and then unpacks oem.oem over
 * them. StandInSkinPackages orders the packages that could replace a failing current one and drops
 * byte-identical copies.
 */
#include "core/skins/SkinActivation.h"
#include "core/platform/AsciiCase.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "core/archive/Archive.h"
#include "core/platform/FindFiles.h"
#include "core/text/Translate.h"

namespace agendix {
namespace fs = std::filesystem;

namespace {

// Filesystem errors are swallowed into the error_code, so an unreadable path reads as missing and
// a failed creation shows up only in later checks.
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
    // The early return leaves an existing destination untouched even when it differs from the
    // source; skip_existing repeats the same rule inside copy_file.
    if (fs::exists(to, ec)) return;
    fs::copy_file(from, to, fs::copy_options::skip_existing, ec);
}

// A name that stays inside the folder it is unpacked into.
bool IsPlainFileName(const std::string& name) {
    // Any separator rejects the name, so an entry such as "../x.ini" or "sub/x.ini" is never
    // written outside the folder.
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

// The last resort of provisioning: any package anywhere under the program folder becomes both
// the current and the default package.
bool TakeAnyPackage(const std::string& appDir, StartupReporter& reporter) {
    std::vector<std::string> found;
    // The first match FindFiles reports is taken; nothing ranks the matches.
    FindFiles(appDir, "*.agx", true, found);
    if (found.empty()) {
        reporter.ShowError(Tr(kNoSkinFoundText));
        return false;
    }
    CreateFolder(appDir + "skins");
    CreateFolder(appDir + "current");
    // Because both copies happen only where missing, an existing current.agx or default.agx is
    // never overwritten here.
    CopyIfMissing(found.front(), appDir + "current/current.agx");
    CopyIfMissing(found.front(), appDir + "skins/default.agx");
    return true;
}

// Unpacks the entries that unpack accepts into current/, under their lower-case names.
template <class Accept>
void UnpackEntries(Archive& archive, const std::string& currentDir, Accept unpack) {
    std::vector<std::string> names;
    archive.ListEntries(names);
    for (const std::string& stored : names) {
        // Lower-casing comes before both tests, so an entry stored as "Logo.BMP" is checked and
        // written as current/logo.bmp, while it is still read from the archive under its stored
        // name.
        const std::string name = LowerAscii(stored);
        if (!unpack(name) || !IsPlainFileName(name)) continue;
        try {
            // Data checks that differ do not stop the file from being unpacked.
            archive.ExtractEntry(stored, currentDir + name, true);
        } catch (const ArchiveError&) {
            // A name the archive refuses to write out is left inside the package.
        }
    }
}

bool IsNonEmptyFile(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    const auto size = fs::file_size(path, ec);
    return !ec && size > 0;
}

std::string FileBytes(const std::string& path) {
    // The whole file is read into memory; a file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The "*.agx" files of a folder, in name order.
std::vector<std::string> PackagesIn(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    // Iteration stops at the first error and keeps what was found so far. Hidden names are skipped
    // and the extension is compared without case, so "Blue.AGX" counts.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || LowerAscii(it->path().extension().string()) != ".agx")
            continue;
        found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string WithSlash(std::string folder) {
    // "/opt/skins" becomes "/opt/skins/", while an empty folder stays empty so the caller can test
    // for it.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

void ReadSkinTemplates(Archive& package, TemplateSet& templates, bool stamp) {
    // Each list is cleared before reading, so a template missing from this package does not keep
    // the lines of the skin loaded before it.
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
    // symlink_status makes a link count as present even when its target is gone, so such a link is
    // not replaced by a new archive; the regular-file test then follows the link, and a dangling
    // one answers false.
    try {
        // The extra package is optional: without one, an empty one takes its place.
        if (!fs::exists(fs::symlink_status(path, ec))) {
            Archive made(path);
            return true;
        }
        if (!fs::is_regular_file(path, ec)) return false;
        Archive archive(path);
        Tresult damage;
        return archive.TestArchive(2, damage);
    } catch (const ArchiveError&) {
        return false;
    }
}

bool ProvisionFolders(const std::string& appDir, StartupReporter& reporter) {
    // The blocks below depend on their order: each one can rely on folders that an earlier block
    // created or filled.
    const std::string addressBookFolder = appDir + "rubrica", day = appDir + "day";
    const std::string skins = appDir + "skins", current = appDir + "current";
    const std::string defaultPackage = skins + "/default.agx";
    const std::string currentPackage = current + "/current.agx";

    if (!Exists(addressBookFolder)) CreateFolder(addressBookFolder);
    if (!Exists(day)) CreateFolder(day);

    // When neither folder exists, the package found under the program folder seeds both
    // current.agx and default.agx.
    if (!Exists(skins) && !Exists(current)) {
        std::vector<std::string> found;
        FindFiles(appDir, "*.agx", true, found);
        if (found.empty()) {
            reporter.ShowError(Tr(kNoSkinFoldersText));
            return false;
        }
        CreateFolder(current);
        CreateFolder(skins);
        CopyIfMissing(found.front(), currentPackage);
        CopyIfMissing(found.front(), defaultPackage);
    }

    // Example: skins/ holds only blue.agx and current/ is missing. There is no default.agx, so
    // blue.agx is copied to both current/current.agx and skins/default.agx.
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

    // A missing skins/ takes its default from the first package in current/, and falls back to a
    // search of the whole program folder.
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

    // Covers the case where both folders exist but default.agx is gone; if current.agx is missing
    // too, the copy fails silently and true is still returned.
    if (!Exists(defaultPackage)) CopyIfMissing(currentPackage, defaultPackage);
    return true;
}

bool MakePackageCurrent(const std::string& appDir, const std::string& package) {
    const std::string current = appDir + "current/";
    std::error_code ec;
    fs::create_directories(current, ec);
    // mkstemp replaces the six X's with a unique suffix and creates the file, which is why the
    // copy below must be allowed to overwrite it.
    std::string temp = current + ".current-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    ::close(fd);
    fs::copy_file(package, temp, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    std::vector<std::string> files;
    // Everything under current/ goes, including the old current.agx and the files ActivateSkin
    // unpacked, so files of the previous skin cannot linger; only the new copy is spared.
    FindFiles(current, "*", true, files);
    for (const std::string& file : files) {
        if (file == temp) continue;
        std::error_code ignored;
        fs::remove(file, ignored);  // a file that cannot go stays
    }
    // The rename comes last, so the name current.agx is only ever given to a complete copy.
    fs::rename(temp, current + "current.agx", ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

std::vector<std::string> StandInSkinPackages(const std::string& appDir,
                                             const std::string& installedSkins) {
    // Candidate order is the preference order. The default.agx of installedSkins is listed
    // explicitly and again by PackagesIn; the repeat is dropped by the byte check below.
    std::vector<std::string> candidates{appDir + "skins/default.agx"};
    if (!installedSkins.empty()) {
        const std::string installed = WithSlash(installedSkins);
        candidates.push_back(installed + "default.agx");
        for (const std::string& package : PackagesIn(installed)) candidates.push_back(package);
    }
    for (const std::string& package : PackagesIn(appDir + "skins/")) candidates.push_back(package);

    std::vector<std::string> seen;  // the bytes of the failing package and of those taken
    // Putting the failing package's bytes into seen first drops every copy of it. Example: if
    // skins/default.agx equals current.agx byte for byte, the first candidate is skipped and the
    // list starts with the next distinct package.
    if (IsNonEmptyFile(appDir + "current/current.agx"))
        seen.push_back(FileBytes(appDir + "current/current.agx"));
    std::vector<std::string> packages;
    for (const std::string& candidate : candidates) {
        if (!IsNonEmptyFile(candidate)) continue;
        std::string bytes = FileBytes(candidate);
        if (std::find(seen.begin(), seen.end(), bytes) != seen.end()) continue;
        seen.push_back(std::move(bytes));
        packages.push_back(candidate);
    }
    return packages;
}

bool ActivateSkin(const std::string& appDir, TemplateSet& templates, SkinInfo& info) {
    const std::string currentDir = appDir + "current/";
    bool verdict = true;
    {
        // The braces end the skin archive's lifetime before oem.oem is opened.
        Archive skin(currentDir + "current.agx");
        ReadSkinTemplates(skin, templates, true);
        // Entries starting with "_" (such as _skin.ini) and the template entries already read into
        // lists are not written to disk.
        UnpackEntries(skin, currentDir, [&templates](const std::string& name) {
            return name[0] != '_' && templates.ByName(name) == nullptr;
        });
        std::string description;
        // A missing description leaves the text empty; ParseSkinInfo turns that into a cleared
        // description whose MinVersion of 0.0 passes the version check.
        if (skin.ReadEntryText("_skin.ini", description, true) == kEntryNotDone)
            description.clear();
        info = ParseSkinInfo(description);
        verdict = SkinFitsProgram(info);
        // The windows that draw their frame from this folder take the skin's text colours.
        SetSkinFrameColours(currentDir, info.Colours);
    }
    try {
        Archive oem(appDir + "oem.oem");
        // Every oem entry passes the filter, so oem files overwrite skin files of the same
        // lower-case name unpacked above.
        UnpackEntries(oem, currentDir, [](const std::string&) { return true; });
    } catch (const ArchiveError&) {
        // A damaged extra package was already reported by TestOemPackage; the skin stands alone.
    }
    // The verdict is returned after the skin has already been unpacked; the caller decides what to
    // do with a skin that is too new.
    return verdict;
}

}  // namespace agendix
