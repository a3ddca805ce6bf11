#pragma once
// The program kept running for its reminders: the "start at login" question, asked once, and what
// bringing the window back from the tray does before it shows.
#include <string>

#include "core/platform/DateTime.h"
#include "core/platform/Settings.h"
#include "core/text/Translate.h"

namespace agendix {

inline constexpr const char* kStartAtLoginQuestion =
    TrNoop("Start Agendix in the tray when you log in, so that reminders are always delivered?");
inline constexpr const char* kStartAtLoginYes = TrNoop("Yes");
inline constexpr const char* kStartAtLoginNo = TrNoop("No");
// The tray menu's check item.
inline constexpr const char* kStartAtLoginItem = TrNoop("Start at login");

// The question is asked at a start that shows the window, once per program folder: true until an
// answer was remembered. A start in the tray ("/minimize") leaves it for a start the user sees.
bool ShouldOfferStartAtLogin(const Settings& settings, bool startsInTray);
// Remembers that the question was answered (whatever the answer), so that it is not asked again.
bool RememberStartAtLoginAsked(Settings& settings);

// What the window shows when it comes back from the tray.
enum class RestorePage {
    AsShown,    // the page kept ready while hidden, at once
    LastAgain,  // the day changed while hidden: the same view made again for the new day
    Start,      // "Open": the start page
};

// hiddenOn: the day the window went to the tray; today: the day it comes back. The page is made
// before the window shows, so that no page of an earlier day is seen.
RestorePage PageOnRestore(bool startPageAsked, const DateTime& hiddenOn, const DateTime& today);

}  // namespace agendix
