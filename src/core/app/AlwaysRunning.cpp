/*
 * Decides whether the start-at-login question is still due, records in settings that it was asked,
 * and picks the page the window shows when it comes back from the tray.
 */
#include "core/app/AlwaysRunning.h"

namespace agendix {
namespace {

constexpr const char* kAskedKey = "Start_At_Login_Asked";

}  // namespace

bool ShouldOfferStartAtLogin(const Settings& settings, bool startsInTray) {
    return !startsInTray && settings.Get(kAskedKey) != "yes";
}

bool RememberStartAtLoginAsked(Settings& settings) {
    return settings.Set(kAskedKey, "yes");
}

RestorePage PageOnRestore(bool startPageAsked, const DateTime& hiddenOn, const DateTime& today) {
    // An asked start page wins even over a change of day; after that only calendar days are
    // compared, so hiding at 23:59 and restoring at 00:01 gives LastAgain.
    if (startPageAsked) return RestorePage::Start;
    if (DateOf(hiddenOn) != DateOf(today)) return RestorePage::LastAgain;
    return RestorePage::AsShown;
}

}  // namespace agendix
