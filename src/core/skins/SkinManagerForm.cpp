/*
 * Runs the skin manager list. FillSkinList opens each package in skins/ read-only and turns its
 * description into a row, and Sort orders the rows by the clicked column while keeping Selected on
 * the same file. The install, remove and set-default handlers change skins/ or current/ and then
 * rebuild the list. Packages are deep-tested before install and copied in through a temporary file
 * and one rename. A package is made current through MakePackageCurrent and then the activateSkin_
 * callback.
 */
#include "core/skins/SkinManagerForm.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "core/archive/Archive.h"
#include "core/skins/SkinActivation.h"
#include "core/skins/SkinInfo.h"
#include "core/text/Translate.h"
#include "core/ui/MessageDialogForm.h"

namespace agendix {
namespace fs = std::filesystem;

namespace {

bool IsNonEmptyFile(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    const auto size = fs::file_size(path, ec);
    return !ec && size > 0;
}

// Copies from into folder under name, through a hidden temporary file in that folder and one
// rename: a file already there is replaced only by a complete copy, and a link of that name is
// replaced itself, never written through.
bool CopyIntoFolder(const std::string& from, const std::string& folder, const std::string& name) {
    // mkstemp creates the file, so copy_file must be allowed to overwrite it.
    std::string temp = folder + ".copy-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    ::close(fd);
    std::error_code ec;
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    // The rename runs only after a complete copy, and a failure at either step removes the
    // temporary file.
    if (!ec) fs::rename(temp, folder + name, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    }
    return true;
}

double ReadShownVersion(const std::string& text) {
    double value = 0;
    // Reads back the "1.00" text that FormatSkinVersion wrote for the row; from_chars ignores the
    // locale, just as that formatting does. Text that cannot be read leaves 0, which passes every
    // version check.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

int CompareText(const std::string& a, const std::string& b) {
    const int c = a.compare(b);
    // This is a plain byte comparison, so upper-case captions sort before lower-case ones, unlike
    // the case-insensitive line order in ParseSkinInfo.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

bool PassesSkinPackageTest(const std::string& path) {
    // Empty and non-regular files fail before any archive is opened, and any std::exception from
    // opening or testing counts as a failed test.
    if (!IsNonEmptyFile(path)) return false;
    try {
        Archive archive(path, false, ArchiveAccess::ReadOnly);
        Tresult damage;
        return archive.TestArchive(2, damage);
    } catch (const std::exception&) {
        return false;
    }
}

bool IsInstallableSkinName(const std::string& name) {
    // Refuses hidden names (which FillSkinList would never show), names over 255 bytes, separators
    // and control characters, so a copy cannot land outside skins/.
    if (name.empty() || name[0] == '.' || name.size() > 255) return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32 || c == 127) return false;
    return true;
}

SkinManagerForm::SkinManagerForm(std::string appDir, MessageDialogView& dialog,
                                 std::function<void()> activateSkin,
                                 std::function<int32_t()> activeSkinId)
    : appDir_(std::move(appDir)),
      dialog_(dialog),
      activateSkin_(std::move(activateSkin)),
      activeSkinId_(std::move(activeSkinId)) {}

void SkinManagerForm::Changed() {
    if (view_) view_->ListChanged();
}

void SkinManagerForm::FillSkinList() {
    // The list is rebuilt at every activation; the selection stays on its package.
    std::string selectedFile;
    // The selected file name is kept rather than its index, because the rows are rebuilt and
    // re-sorted below.
    if (Selected >= 0 && Selected < static_cast<int>(Rows.size()))
        selectedFile = Rows[Selected].SubItems[kSubFileName];
    Rows.clear();
    Selected = -1;
    const std::string folder = appDir_ + "skins/";
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        // Hidden names and anything that is not a regular file are skipped, and the names are
        // sorted so rows start in file-name order before Sort reorders them.
        if (name.empty() || name[0] == '.' || !it->is_regular_file(typeError)) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        // Read only: listing never writes to a package. A file that is no archive is no package
        // and gets no row, so it can never be made current.
        if (!IsNonEmptyFile(folder + name)) continue;
        std::string text;
        try {
            Archive package(folder + name, false, ArchiveAccess::ReadOnly);
            // A package without "_skin.ini" still gets a row, with empty texts, versions of "0.00"
            // and an ID of "0".
            if (package.ReadEntryText("_skin.ini", text, false) == kEntryNotDone) text.clear();
        } catch (const ArchiveError&) {
            continue;
        }
        const SkinInfo info = ParseSkinInfo(text);
        SkinRow row;
        row.Caption = info.SkinName;
        row.SubItems[kSubAuthor] = info.Author;
        row.SubItems[kSubEMail] = info.EMail;
        row.SubItems[kSubWebsite] = info.Website;
        row.SubItems[kSubLanguage] = SkinLanguageText(info.Languages);
        row.SubItems[kSubMinVersion] = FormatSkinVersion(info.MinVersion);
        row.SubItems[kSubMaxVersion] = FormatSkinVersion(info.MaxVersion);
        row.SubItems[kSubSkinId] = std::to_string(info.SkinId);
        row.SubItems[kSubFileName] = name;
        if (name == selectedFile) Selected = static_cast<int>(Rows.size());
        Rows.push_back(std::move(row));
    }
    // Every rebuild goes back to sorting by the caption column, while Ascending keeps its last
    // value.
    SortColumn = 0;
    Sort();
}

int SkinManagerForm::CompareRows(const SkinRow& a, const SkinRow& b) const {
    int result = 0;
    if (SortColumn <= 0) {
        result = CompareText(a.Caption, b.Caption);
    } else {
        // Column n shows SubItems[n - 1]; the min clamps a column beyond the last subitem onto the
        // last one.
        const int item = std::min(SortColumn - 1, static_cast<int>(a.SubItems.size()) - 1);
        result = CompareText(a.SubItems[item], b.SubItems[item]);
        if (result == 0) {
            // Equal values are broken by the language subitem when sorting by column 1 and by the
            // author otherwise; stable_sort then keeps the earlier order of rows that still tie.
            const int tie = SortColumn == 1 ? kSubLanguage : kSubAuthor;
            result = CompareText(a.SubItems[tie], b.SubItems[tie]);
        }
    }
    // Ascending flips the sign of the whole result, tie-break included.
    return Ascending ? result : -result;
}

void SkinManagerForm::Sort() {
    std::string selectedFile;
    if (Selected >= 0 && Selected < static_cast<int>(Rows.size()))
        selectedFile = Rows[Selected].SubItems[kSubFileName];
    std::stable_sort(Rows.begin(), Rows.end(),
                     [this](const SkinRow& a, const SkinRow& b) { return CompareRows(a, b) < 0; });
    // The selection follows its row.
    Selected = -1;
    // File names in one folder are unique, so at most one row matches; when nothing was selected
    // before, nothing is selected now.
    for (std::size_t k = 0; k < Rows.size() && !selectedFile.empty(); ++k)
        if (Rows[k].SubItems[kSubFileName] == selectedFile) Selected = static_cast<int>(k);
    Changed();
}

void SkinManagerForm::OnColumnClick(int column) {
    if (column < 0 || column >= static_cast<int>(kSkinColumns.size())) return;
    // Clicking the sorted column again flips the direction, while clicking a new column keeps the
    // current direction.
    if (column == SortColumn) Ascending = !Ascending;
    SortColumn = column;
    Sort();
}

bool SkinManagerForm::IsActiveRow(const SkinRow& row) const {
    // Without the callback no row is active, and two packages with the same SkinId both count as
    // active.
    return activeSkinId_ && row.SubItems[kSubSkinId] == std::to_string(activeSkinId_());
}

bool SkinManagerForm::AcceptSkinFile(const std::string& path) {
    if (PassesSkinPackageTest(path)) return true;
    dialog_.Ask(Tr(kSkinNotValidText));
    return false;
}

void SkinManagerForm::OnAddSkin() {
    std::string path;
    bool chosen = false;
    // The dialog stays open (is shown again) until a sound package is chosen or it is cancelled.
    while (view_ && view_->ChooseSkinFile(path)) {
        // A rejected file shows the invalid-skin message and the chooser opens again.
        if (AcceptSkinFile(path)) {
            chosen = true;
            break;
        }
    }
    if (!chosen) {
        // Cancelling still rebuilds the list.
        FillSkinList();
        return;
    }
    InstallSkin(path);
}

void SkinManagerForm::InstallSkin(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    // The package is tested again here because DropFiles reaches this method without the chooser's
    // check.
    if (!PassesSkinPackageTest(path) || !IsInstallableSkinName(name)) {
        dialog_.Ask(Tr(kCannotInstallSkinText));
        FillSkinList();
        return;
    }
    const std::string folder = appDir_ + "skins/";
    std::error_code ec;
    fs::create_directories(folder, ec);
    // symlink_status makes even a dangling link of that name count as existing, so the user is
    // asked before it is replaced; any answer but the first button leaves skins/ and the list as
    // they were.
    if (fs::exists(fs::symlink_status(folder + name, ec)) &&
        dialog_.Ask(Tr(kSkinExistsText), TrContext("skin manager", "Yes"), Tr("No")) !=
            kFirstButton)
        return;
    if (!CopyIntoFolder(path, folder, name)) dialog_.Ask(Tr(kCannotInstallSkinText));
    FillSkinList();
}

void SkinManagerForm::DropFiles(const std::vector<std::string>& paths) {
    // Dropping several files at once installs none of them.
    if (paths.size() != 1) return;
    InstallSkin(paths.front());
}

void SkinManagerForm::OnRemoveSkin() {
    // This guard comes before the selection check, so with a single row the message shows even
    // when nothing is selected.
    if (Rows.size() <= 1) {
        dialog_.Ask(Tr(kLastSkinText));
        return;
    }
    if (Selected < 0 || Selected >= static_cast<int>(Rows.size())) return;
    if (dialog_.Ask(Tr(kRemoveSkinText), TrContext("message button", "OK"), Tr("Cancel")) !=
        kFirstButton)
        return;

    // The file name is copied rather than referenced, because Selected changes and the rows can be
    // rebuilt before the file is removed.
    const std::string fileName = Rows[Selected].SubItems[kSubFileName];
    if (IsActiveRow(Rows[Selected])) {
        // Another package takes over: the first in list order that this program can use, else
        // simply the first other one (which then tells the user it needs a newer program).
        int fallback = -1;
        // Example: rows A (active, being removed), B needing 2.00 and C needing 1.00. B is noted
        // first, then C fits and is chosen; if only B were left, B would be chosen.
        for (int k = 0; k < static_cast<int>(Rows.size()); ++k) {
            if (Rows[k].SubItems[kSubFileName] == fileName) continue;
            if (fallback < 0) fallback = k;
            if (!(ReadShownVersion(Rows[k].SubItems[kSubMinVersion]) > ProgramVersion)) {
                fallback = k;
                break;
            }
        }
        if (fallback >= 0) {
            Selected = fallback;
            OnSetDefault();
        }
    }
    std::error_code ec;
    // A file that cannot be removed leaves ec set and is not reported; the rebuilt list then still
    // shows it.
    fs::remove(appDir_ + "skins/" + fileName, ec);
    FillSkinList();
}

bool SkinManagerForm::MakeCurrent(const std::string& fileName) {
    // If the copy fails, the skin is not activated and the caller leaves the form open.
    if (!MakePackageCurrent(appDir_, appDir_ + "skins/" + fileName)) return false;
    if (activateSkin_) activateSkin_();
    return true;
}

void SkinManagerForm::OnSetDefault() {
    if (Selected < 0 || Selected >= static_cast<int>(Rows.size())) return;
    const SkinRow& row = Rows[Selected];
    // The check reads the version text shown in the row, not the package itself.
    if (ReadShownVersion(row.SubItems[kSubMinVersion]) > ProgramVersion) {
        dialog_.Ask(Tr(kSkinNeedsNewerText));
        return;
    }
    if (!MakeCurrent(row.SubItems[kSubFileName])) return;
    // Result is set and the view notified before the window is asked to close.
    Result = -1;
    Changed();
    if (view_) view_->CloseWindow();
}

}  // namespace agendix
