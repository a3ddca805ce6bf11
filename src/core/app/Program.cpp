/*
 * Sets up the program's non-window parts. StartUp fills a new per-user folder with the installed
 * skins before the unit start-up, ClaimInstance settles which copy runs, and CreateMainForm builds
 * the main form once. After that, PollInstance can pass another copy's request on to the form.
 */
#include "app/Program.h"

#include <filesystem>

#include "platform/AppDir.h"
#include "platform/RegionalSettings.h"

namespace agendix {
namespace fs = std::filesystem;

namespace {

// False for a missing or unreadable folder, since any iteration error ends the loop; the extension
// test is case-sensitive.
bool HoldsPackage(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".agx") return true;
    return false;
}

}  // namespace

int CopyInstalledSkins(const std::string& appDir, const std::string& installedSkins) {
    std::error_code ec;
    // Even a single package already present leaves the folder as it is.
    if (HoldsPackage(appDir + "skins") || fs::exists(appDir + "current/current.agx", ec)) return 0;
    if (!fs::is_directory(installedSkins, ec)) return 0;
    fs::create_directories(appDir + "skins", ec);
    int copied = 0;
    // skip_existing never overwrites a package of the same name; a file that fails to copy is
    // skipped and not counted.
    for (fs::directory_iterator it(installedSkins, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".agx") continue;
        std::error_code copyError;
        if (fs::copy_file(it->path(), appDir + "skins/" + it->path().filename().string(),
                          fs::copy_options::skip_existing, copyError))
            ++copied;
    }
    return copied;
}

// Members are built in declaration order, so appDir_ is already set when skins_, startup_, days_
// and addressBook_ receive it.
ProgramCore::ProgramCore(std::string appDir, std::vector<std::string> arguments,
                         MessageBoxView& messages, std::string instanceFolder)
    : appDir_(std::move(appDir)),
      arguments_(std::move(arguments)),
      messages_(messages),
      skins_(appDir_),
      startup_(appDir_, skins_, messages_),
      guard_(std::move(instanceFolder)),
      days_(appDir_),
      addressBook_(appDir_),
      generators_(DefaultRegional(), &days_, &addressBook_),
      settings_(SettingsPath(appDir_)) {}

int ProgramCore::StartUp() {
    std::error_code ec;
    fs::create_directories(appDir_, ec);
    CopyInstalledSkins(appDir_, InstalledSkinsDir());
    return startup_.Run();
}

bool ProgramCore::ClaimInstance() {
    if (guard_.Acquire()) return true;
    guard_.NotifyRunningCopy();
    return false;
}

TMain_form& ProgramCore::CreateMainForm(BrowserView& browser, MainWindowView& window,
                                        MessageDialog& dialog, Editors* editors) {
    // A later call returns the first form and ignores its own arguments.
    if (form_) return *form_;
    if (!editors) {
        pendingEditors_ = std::make_unique<PendingEditors>(dialog, days_);
        editors = pendingEditors_.get();
    }
    form_ = std::make_unique<TMain_form>(MainFormParts{
        appDir_, arguments_, startup_.Templates(), startup_.Page(), generators_, browser, window,
        dialog, messages_, *editors, shell_, settings_, DefaultClock(), DefaultRegional()});
    return *form_;
}

void ProgramCore::PollInstance() {
    // The form is told only once it exists, so a request that arrives before CreateMainForm brings
    // nothing forward.
    if (guard_.Poll() > 0 && form_) form_->InstanceMessage();
}

}  // namespace agendix
