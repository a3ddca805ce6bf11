#include "core/app/CommandDispatcher.h"

#include "core/agenda/EventEditorForm.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <string_view>

#include "core/app/Url.h"
#include "core/pages/PageBuilders.h"
#include "core/text/Translate.h"

namespace agendix {
namespace {

// Two-digit years of a date text fall in the hundred years that begin this many years back.
constexpr int kTwoDigitYearWindow = 50;

bool Contains(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// Addresses that the desktop opens in the user's own programs.
bool IsDesktopAddress(const std::string& url) {
    for (std::string_view scheme : {"http:", "https:", "mailto:"})
        if (StartsWithNoCase(url, scheme)) return true;
    return false;
}

// Deletes from the start through the command word and the one separator character after it.
void DropCommand(std::string& text, const std::string& word) {
    const size_t at = text.find(word);
    if (at == std::string::npos) return;
    text.erase(0, std::min(text.size(), at + word.size() + 1));
}

// Deletes through the first remaining comma; nothing when there is none.
void DropThroughNextComma(std::string& text) {
    const size_t comma = text.find(',');
    if (comma != std::string::npos) text.erase(0, comma + 1);
}

// count characters from the 1-based position first, fewer where the text ends.
std::string Characters(const std::string& text, size_t first, size_t count) {
    if (first == 0 || first > text.size()) return {};
    return text.substr(first - 1, count);
}

void DropLeadingNonDigits(std::string& text) {
    size_t digit = 0;
    while (digit < text.size() && (text[digit] < '0' || text[digit] > '9')) ++digit;
    text.erase(0, digit);
}

// Length of the well-formed UTF-8 character at the start of text, 0 when there is none.
size_t Utf8CharacterLength(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    return length;
}

// A piece of a link as a message shows it: whole characters only. Numbers are read at fixed
// byte positions, which can cut a character in two, and a decoded url can hold any byte; the
// window would show nothing of a text that is not UTF-8.
std::string Shown(std::string_view text) {
    std::string shown;
    while (!text.empty()) {
        const size_t length = Utf8CharacterLength(text);
        if (length) shown.append(text.substr(0, length));
        text.remove_prefix(length ? length : 1);
    }
    return shown;
}

int ReadNumber(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        throw LinkError(FormatText(Tr("\"%s\" is not a valid number"), Shown(text)));
    return value;
}

// The number at the 1-based position first, count bytes long (fewer where the text ends). A
// message shows the characters those bytes touch, whole.
int ReadField(const std::string& text, size_t first, size_t count) {
    try {
        return ReadNumber(Characters(text, first, count));
    } catch (const LinkError&) {
        if (first == 0 || first > text.size()) throw;
        auto continuation = [&](size_t i) {
            return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        };
        size_t begin = first - 1;
        size_t end = std::min(text.size(), begin + count);
        while (begin > 0 && continuation(begin)) --begin;
        while (end < text.size() && continuation(end)) ++end;
        throw LinkError(FormatText(Tr("\"%s\" is not a valid number"),
                                   Shown(std::string_view(text).substr(begin, end - begin))));
    }
}

// The pages show the years the month page shows: the year and week pages lead to month pages.
constexpr int kFirstYear = 1990;
constexpr int kLastYear = 9999;

int CheckedYear(int year) {
    if (year < kFirstYear || year > kLastYear)
        throw LinkError(FormatText(Tr("%d is not a valid year (%d-%d)"), static_cast<int>(year),
                                   static_cast<int>(kFirstYear), static_cast<int>(kLastYear)));
    return year;
}

int CheckedMonth(int month) {
    if (month < 1 || month > 12)
        throw LinkError(FormatText(Tr("%d is not a valid month (1-12)"), static_cast<int>(month)));
    return month;
}

int CheckedWeek(int week, int year) {
    const int weeks = WeeksInYear(year);
    if (week < 1 || week > weeks)
        throw LinkError(FormatText(Tr("Week %d does not exist in %d (1-%d)"),
                                   static_cast<int>(week), static_cast<int>(year),
                                   static_cast<int>(weeks)));
    return week;
}

int NumberBeforeNextComma(const std::string& text) {
    const size_t comma = text.find(',');
    return ReadNumber(comma == std::string::npos ? std::string() : text.substr(0, comma));
}

// dd-mm-yyyy, the name of a day archive; anything else could name another file.
const std::string& CheckedDayKey(const std::string& key) {
    bool valid = key.size() == 10 && key[2] == '-' && key[5] == '-';
    for (size_t i = 0; valid && i < key.size(); ++i)
        if (i != 2 && i != 5) valid = key[i] >= '0' && key[i] <= '9';
    if (!valid) throw LinkError(FormatText(Tr("\"%s\" is not a day (dd-mm-yyyy)"), Shown(key)));
    return key;
}

struct DayNumbers {
    int day, month, year;
};

// Day, month and year at positions 1-2, 4-5 and 7-10 of text.
DayNumbers ReadDay(const std::string& text) {
    return {ReadField(text, 1, 2), ReadField(text, 4, 2), ReadField(text, 7, 4)};
}

// A day a page can show.
DayNumbers CheckedDay(const DayNumbers& d) {
    if (!IsValidDate(d.year, d.month, d.day))
        throw LinkError(FormatText(Tr("%d/%d/%d is not a valid date"), static_cast<int>(d.day),
                                   static_cast<int>(d.month), static_cast<int>(d.year)));
    return d;
}

// Prints the page shown.
void PrintPage(CommandDispatcherParts& parts) {
    if (!PrintBackgroundEnabled(parts.settings) &&
        parts.dialog.Ask(Tr("Printing of page backgrounds is turned off. Turn it on?"), Tr(kYes),
                         Tr(kNo)) == 1)
        SetPrintBackground(parts.settings, true);
    // Printing goes ahead whatever the answer; a failure to print is not reported.
    try {
        if (parts.browser.CanPrint()) {
            parts.browser.Print(PrintBackgroundEnabled(parts.settings));
        } else {
            const std::string copy = parts.appDir + "current/PRINT.htm";
            std::filesystem::copy_file(parts.pages.PagePath(), copy,
                                       std::filesystem::copy_options::overwrite_existing);
            parts.shell.Open(copy);
        }
    } catch (...) {
    }
}

// One link being followed: the url text still to be read, the arguments its commands read from
// it and the size of the page they show.
struct Link {
    Link(CommandDispatcherParts& parts, std::string url) : parts(parts), rest(std::move(url)) {}

    CommandDispatcherParts& parts;
    std::string rest;
    PageSize size{};
    int month = 0, year = 0, week = 0, number = 0;
    DayNumbers day{};
    std::string text;  // a day key, an event reference or a program

    PageController& pages() { return parts.pages; }
    Editors& editors() { return parts.editors; }
    // The questions before a deletion: Enter and Escape answer "No".
    bool Confirm(const char* question) { return ConfirmDestructive(parts.dialog, Tr(question)); }
};

// Who may send a command: commands that open a window, change data or reach outside the program
// need a navigation the user started.
enum class Sender { Anyone, User };

struct LinkCommand {
    const char* word;  // found anywhere in the url text, case and all
    Sender sender;
    // Reads the arguments from the text after the word and the separator that follows it (the
    // text before is cut first); nullptr: the url text is neither cut nor read.
    void (*read)(Link&);
    void (*act)(Link&);
};

void ReadNothing(Link&) {}

// Checked in this order, each on what the commands before it left of the url text (a url
// carries one command in practice). The "$C_" commands come first; as each of their words holds
// "$C_", a url without it skips them all.
const LinkCommand kCommands[] = {
    {"$C_MONTH", Sender::Anyone,
     [](Link& l) {
         l.month = CheckedMonth(NumberBeforeNextComma(l.rest));
         DropThroughNextComma(l.rest);
         l.year = CheckedYear(NumberBeforeNextComma(l.rest));
         DropThroughNextComma(l.rest);
     },
     [](Link& l) { l.pages().ShowMonthPage(l.month, l.year, l.size); }},
    {"$C_YEAR", Sender::Anyone, [](Link& l) { l.year = CheckedYear(ReadField(l.rest, 1, 4)); },
     [](Link& l) { l.pages().ShowYearPage(l.year, l.size); }},
    {"$C_WEEK", Sender::Anyone,
     [](Link& l) {
         const int week = NumberBeforeNextComma(l.rest);
         DropThroughNextComma(l.rest);
         l.year = CheckedYear(ReadField(l.rest, 1, 4));
         l.week = CheckedWeek(week, l.year);
     },
     [](Link& l) { l.pages().ShowWeekPage(l.week, l.year, l.size); }},
    {"$C_DAY", Sender::Anyone,
     [](Link& l) {
         l.day = CheckedDay(ReadDay(l.rest));
         DropThroughNextComma(l.rest);
     },
     [](Link& l) { l.pages().ShowDayPage(l.day.day, l.day.month, l.day.year, l.size); }},
    {"$C_EVENT_NEW", Sender::User,
     [](Link& l) {
         l.day = ReadDay(l.rest);
         DropThroughNextComma(l.rest);
         // Read as a date text of the short date format would be: one- and two-digit years
         // fall in the hundred years that begin 50 years back.
         l.year = l.day.year;
         if (l.year >= 0 && l.year < 100) {
             const int base = DecodeDate(l.parts.clock.Now()).year - kTwoDigitYearWindow;
             l.year += (base / 100) * 100;
             if (l.year < base) l.year += 100;
         }
         if (!IsValidDate(l.year, l.day.month, l.day.day))
             throw LinkError(FormatText(Tr("%d/%d/%d is not a valid date"),
                                        static_cast<int>(l.day.day), static_cast<int>(l.day.month),
                                        static_cast<int>(l.day.year)));
     },
     [](Link& l) {
         const DateTime day = EncodeDate(l.year, l.day.month, l.day.day);
         l.editors().NewEventForDate(NewEventStart(day, l.parts.clock.Now()));
         l.pages().ShowDayPage(l.day.day, l.day.month, l.day.year, l.size);
     }},
    {"$C_ADD_ADDRESS$", Sender::User, ReadNothing,
     [](Link& l) {
         if (l.editors().NewContact() == -1) l.pages().ShowLastPage(l.size);
     }},
    {"$C_EVENT_DELALL", Sender::User,
     [](Link& l) {
         DropThroughNextComma(l.rest);
         l.text = CheckedDayKey(Characters(l.rest, 1, 10));
     },
     [](Link& l) {
         std::string question = l.editors().ClearDayQuestion("xx" + l.text);
         if (question.empty()) question = Tr(kAskDeleteAllEvents);
         if (!ConfirmDestructive(l.parts.dialog, question)) return;
         l.editors().DeleteDayEvents("xx" + l.text);
         l.pages().ShowLastPage(l.size);
     }},
    {"$C_NOTE_MOD", Sender::User,
     [](Link& l) {
         DropLeadingNonDigits(l.rest);
         DropThroughNextComma(l.rest);
         l.text = CheckedDayKey(Characters(l.rest, 1, 10));
     },
     [](Link& l) {
         if (l.editors().EditDayNotes("xx" + l.text)) l.pages().ShowLastPage(l.size);
     }},
    {"$C_NOTE_DEL", Sender::User,
     [](Link& l) {
         DropLeadingNonDigits(l.rest);
         l.text = CheckedDayKey(Characters(l.rest, 1, 10));
         l.day = CheckedDay(ReadDay(l.text));
     },
     [](Link& l) {
         if (l.Confirm(kAskDeleteNotes) && l.editors().DeleteDayNotes("xx" + l.text))
             l.pages().ShowDayPage(l.day.day, l.day.month, l.day.year, l.size);
     }},
    {"$C_START", Sender::User,
     [](Link& l) {
         if (const size_t open = l.rest.find('<'); open != std::string::npos)
             l.rest.erase(0, open + 1);
         const size_t close = l.rest.find('>');
         l.text = close == std::string::npos ? "" : l.rest.substr(0, close);
     },
     [](Link& l) {
         l.parts.messageBox.ShowMessageBox(l.text, MessageBoxIcon::None);
         // Handed over as one argument: the text never reaches a command interpreter.
         if (!l.text.empty()) l.parts.shell.Start(l.text);
     }},
    {"$C_EDIT_ADDR", Sender::User,
     [](Link& l) {
         const size_t comma = l.rest.find(',');
         l.number = ReadField(l.rest, comma == std::string::npos ? 1 : comma + 2, 5);
     },
     [](Link& l) {
         if (l.editors().EditContact(l.number) == -1) l.pages().ShowLastPage(l.size);
     }},

    {"$PRINT$", Sender::User, nullptr, [](Link& l) { PrintPage(l.parts); }},
    {"$ADDRESS$", Sender::Anyone, nullptr, [](Link& l) { l.pages().ShowAddressPage(l.size); }},
    {"$OPTIONS$", Sender::User, nullptr,
     [](Link& l) {
         if (l.editors().ShowSkinManager() == -1) l.pages().ShowStartPage();
     }},
    {"$MONTH_NOW$", Sender::Anyone, nullptr, [](Link& l) { l.pages().ShowThisMonth(); }},
    {"$DAY_NOW$", Sender::Anyone, nullptr, [](Link& l) { l.pages().ShowToday(); }},
    // The url text gives way to today's date.
    {"$YEAR_NOW$", Sender::Anyone, [](Link& l) { l.rest.clear(); },
     [](Link& l) { l.pages().ShowYearPage(DecodeDate(l.parts.clock.Now()).year, l.size); }},
    {"$WEEK_NOW$", Sender::Anyone, nullptr, [](Link& l) { l.pages().ShowThisWeek(); }},
    {"$EVENT", Sender::User,
     [](Link& l) {
         l.text = Characters(l.rest, 1, 12);
         CheckedDayKey(Characters(l.text, 3, 10));
         if (l.text[0] == 'F') l.day = CheckedDay(ReadDay(l.text.substr(2)));
     },
     [](Link& l) {
         if (l.text[0] == 'F') l.pages().ShowDayPage(l.day.day, l.day.month, l.day.year, l.size);
         if (l.editors().EditEvent(l.text, false) == -1) l.pages().ShowLastPage(l.size);
     }},
};

bool HoldsUserOnlyCommand(const std::string& url) {
    for (const LinkCommand& command : kCommands)
        if (command.sender == Sender::User && Contains(url, command.word)) return true;
    return false;
}

}  // namespace

CommandDispatcher::CommandDispatcher(CommandDispatcherParts parts) : parts_(std::move(parts)) {}

void CommandDispatcher::FollowLink(const std::string& deliveredUrl, bool& cancel,
                                   Initiator initiator) {
    const std::string url = DecodeUrl(deliveredUrl);
    // A page's scripts change the view at most; anything more it asks for is ignored whole.
    if (initiator == Initiator::Page && HoldsUserOnlyCommand(url)) {
        cancel = true;
        return;
    }
    Link link{parts_, url};
    for (const LinkCommand& command : kCommands) {
        if (!Contains(link.rest, command.word)) continue;
        cancel = true;
        if (command.read) {
            DropCommand(link.rest, command.word);
            command.read(link);
        }
        command.act(link);
    }
    PageSize& size = link.size;

    if (!cancel && UrlFileName(link.rest).starts_with("$")) {
        if (initiator == Initiator::User)
            parts_.dialog.Ask(
                Tr("This command is not valid, or only a later version of Agendix supports it."),
                "", "");
        cancel = true;
    }

    if (!cancel) {
        if (IsProgramPage(url)) {
            PageController::ReadPageSize(url, size);
        } else {
            // Nothing from elsewhere loads into the view (a page there could read this one and
            // call its commands); a web or e-mail address the user clicked opens on the desktop.
            cancel = true;
            if (initiator == Initiator::User && IsDesktopAddress(url)) parts_.shell.Open(url);
        }
    }

    parts_.pages.FitWidth(size.Width);
    parts_.pages.FitHeight(size.Height);
}

bool CommandDispatcher::IsProgramPage(const std::string& url) const {
    if (url == "about:blank") return true;
    const std::string path = UrlLocalPath(url);
    if (path.empty()) return false;
    // Compared as the file system resolves them: ".." and links lead no farther than they go.
    namespace fs = std::filesystem;
    std::string appDir = parts_.appDir;
    while (appDir.size() > 1 && appDir.back() == '/') appDir.pop_back();
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(fs::path(appDir), error);
    if (error || folder.empty()) return false;
    const fs::path target = fs::weakly_canonical(fs::path(path), error);
    if (error) return false;
    const fs::path inside = target.lexically_relative(folder);
    return !inside.empty() && *inside.begin() != ".." && inside != ".";
}

}  // namespace agendix
