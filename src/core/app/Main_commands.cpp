#include "app/Main_commands.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <string_view>

#include "app/Url.h"
#include "pages/HTML_creation.h"

namespace agendix {
namespace {

constexpr const char* kUnknownCommand1 = "Il comando eseguito è errato o supportato";
constexpr const char* kUnknownCommand2 = " solo da una versione successiva di Agendix";
constexpr const char* kAskPrintBackground1 = "L'opzione di Agendix di stampare anche";
constexpr const char* kAskPrintBackground2 = "lo sfondo delle pagine non è abilitata, abilitarla?";
// Two-digit years of a date text fall in the hundred years that begin this many years back.
constexpr int kTwoDigitYearWindow = 50;

bool Contains(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

// Commands that open a window, change data or reach outside the program: only on a navigation
// the user started.
constexpr const char* kUserOnlyCommands[] = {
    "$C_EVENT_NEW", "$C_ADD_ADDRESS$", "$C_EVENT_DELALL", "$C_NOTE_MOD", "$C_NOTE_DEL",
    "$C_START",     "$C_EDIT_ADDR",    "$PRINT$",         "$OPTIONS$",   "$EVENT",
};

bool HoldsUserOnlyCommand(const std::string& url) {
    for (const char* word : kUserOnlyCommands)
        if (Contains(url, word)) return true;
    return false;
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
        throw LinkError("\"" + Shown(text) + "\" non è un numero valido");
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
        throw LinkError("\"" + Shown(std::string_view(text).substr(begin, end - begin)) +
                        "\" non è un numero valido");
    }
}

// The pages show the years the month page shows: the year and week pages lead to month pages.
constexpr int kFirstYear = 1990;
constexpr int kLastYear = 9999;

int CheckedYear(int year) {
    if (year < kFirstYear || year > kLastYear)
        throw LinkError(std::to_string(year) + " non è un anno valido (" +
                        std::to_string(kFirstYear) + "-" + std::to_string(kLastYear) + ")");
    return year;
}

int CheckedMonth(int month) {
    if (month < 1 || month > 12)
        throw LinkError(std::to_string(month) + " non è un mese valido (1-12)");
    return month;
}

int CheckedWeek(int week, int year) {
    const int weeks = WeeksInYear(year);
    if (week < 1 || week > weeks)
        throw LinkError("la settimana " + std::to_string(week) + " non esiste nel " +
                        std::to_string(year) + " (1-" + std::to_string(weeks) + ")");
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
    if (!valid) throw LinkError("\"" + Shown(key) + "\" non è un giorno (gg-mm-aaaa)");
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
        throw LinkError(std::to_string(d.day) + "/" + std::to_string(d.month) + "/" +
                        std::to_string(d.year) + " non è una data valida");
    return d;
}

}  // namespace

CommandDispatcher::CommandDispatcher(CommandDispatcherParts parts) : parts_(std::move(parts)) {}

void CommandDispatcher::WebBrowser1BeforeNavigate2(const std::string& deliveredUrl, bool& cancel,
                                                   Initiator initiator) {
    const std::string url = DecodeUrl(deliveredUrl);
    // A page's scripts change the view at most; anything more it asks for is ignored whole.
    if (initiator == Initiator::Page && HoldsUserOnlyCommand(url)) {
        cancel = true;
        return;
    }
    std::string s = url;
    PageSize size;
    PageController& pages = parts_.pages;
    Editors& editors = parts_.editors;

    if (Contains(s, "$C_")) {
        if (Contains(s, "$C_MONTH")) {
            cancel = true;
            DropCommand(s, "$C_MONTH");
            const int month = CheckedMonth(NumberBeforeNextComma(s));
            DropThroughNextComma(s);
            const int year = CheckedYear(NumberBeforeNextComma(s));
            DropThroughNextComma(s);
            pages.ShowMonthPage(month, year, size);
        }
        if (Contains(s, "$C_YEAR")) {
            cancel = true;
            DropCommand(s, "$C_YEAR");
            pages.ShowYearPage(CheckedYear(ReadField(s, 1, 4)), size);
        }
        if (Contains(s, "$C_WEEK")) {
            cancel = true;
            DropCommand(s, "$C_WEEK");
            const int week = NumberBeforeNextComma(s);
            DropThroughNextComma(s);
            const int year = CheckedYear(ReadField(s, 1, 4));
            pages.ShowWeekPage(CheckedWeek(week, year), year, size);
        }
        if (Contains(s, "$C_DAY")) {
            cancel = true;
            DropCommand(s, "$C_DAY");
            const DayNumbers d = CheckedDay(ReadDay(s));
            DropThroughNextComma(s);
            pages.ShowDayPage(d.day, d.month, d.year, size);
        }
        if (Contains(s, "$C_EVENT_NEW")) {
            cancel = true;
            DropCommand(s, "$C_EVENT_NEW");
            const DayNumbers d = ReadDay(s);
            DropThroughNextComma(s);
            // Read as a date text of the short date format would be: one- and two-digit years
            // fall in the hundred years that begin 50 years back.
            int year = d.year;
            if (year >= 0 && year < 100) {
                const int base = DecodeDate(parts_.clock.Now()).year - kTwoDigitYearWindow;
                year += (base / 100) * 100;
                if (year < base) year += 100;
            }
            if (!IsValidDate(year, d.month, d.day))
                throw LinkError(std::to_string(d.day) + "/" + std::to_string(d.month) + "/" +
                                std::to_string(d.year) + " non è una data valida");
            editors.NewEventForDate(EncodeDate(year, d.month, d.day));
            pages.ShowDayPage(d.day, d.month, d.year, size);
        }
        if (Contains(s, "$C_ADD_ADDRESS$")) {
            cancel = true;
            DropCommand(s, "$C_ADD_ADDRESS$");
            if (editors.new_rubrica() == -1) pages.show_last(size);
        }
        if (Contains(s, "$C_EVENT_DELALL")) {
            cancel = true;
            DropCommand(s, "$C_EVENT_DELALL");
            DropThroughNextComma(s);
            const std::string dayKey = CheckedDayKey(Characters(s, 1, 10));
            if (parts_.dialog.MexDialog(kAskDeleteAllEvents, kYes, kNo) == 1) {
                editors.DeleteDayEvents("xx" + dayKey);
                pages.show_last(size);
            }
        }
        if (Contains(s, "$C_NOTE_MOD")) {
            cancel = true;
            DropCommand(s, "$C_NOTE_MOD");
            DropLeadingNonDigits(s);
            DropThroughNextComma(s);
            const std::string dayKey = CheckedDayKey(Characters(s, 1, 10));
            if (editors.EditDayNotes("xx" + dayKey)) pages.show_last(size);
        }
        if (Contains(s, "$C_NOTE_DEL")) {
            cancel = true;
            DropCommand(s, "$C_NOTE_DEL");
            DropLeadingNonDigits(s);
            const std::string dayKey = CheckedDayKey(Characters(s, 1, 10));
            const DayNumbers d = CheckedDay(ReadDay(dayKey));
            if (parts_.dialog.MexDialog(kAskDeleteNotes, kYes, kNo) == 1 &&
                editors.DeleteDayNotes("xx" + dayKey)) {
                pages.ShowDayPage(d.day, d.month, d.year, size);
            }
        }
        if (Contains(s, "$C_START")) {
            cancel = true;
            DropCommand(s, "$C_START");
            if (const size_t open = s.find('<'); open != std::string::npos) s.erase(0, open + 1);
            const size_t close = s.find('>');
            const std::string program = close == std::string::npos ? "" : s.substr(0, close);
            parts_.messageBox.ShowMessageBox(program, MessageBoxIcon::None);
            // Handed over as one argument: the text never reaches a command interpreter.
            if (!program.empty()) parts_.shell.Start(program);
        }
        if (Contains(s, "$C_EDIT_ADDR")) {
            cancel = true;
            DropCommand(s, "$C_EDIT_ADDR");
            const size_t comma = s.find(',');
            const int number = ReadField(s, comma == std::string::npos ? 1 : comma + 2, 5);
            if (editors.edit_rubrica(number) == -1) pages.show_last(size);
        }
    }

    if (Contains(s, "$PRINT$")) {
        cancel = true;
        Print();
    }
    if (Contains(s, "$ADDRESS$")) {
        cancel = true;
        pages.ShowAddressPage(size);
    }
    if (Contains(s, "$OPTIONS$")) {
        cancel = true;
        if (editors.ShowSkinManager() == -1) pages.ShowStartPage();
    }
    if (Contains(s, "$MONTH_NOW$")) {
        cancel = true;
        pages.ShowThisMonth();
    }
    if (Contains(s, "$DAY_NOW$")) {
        cancel = true;
        pages.ShowToday();
    }
    if (Contains(s, "$YEAR_NOW$")) {
        cancel = true;
        s.clear();  // the url text gives way to today's date
        pages.ShowYearPage(DecodeDate(parts_.clock.Now()).year, size);
    }
    if (Contains(s, "$WEEK_NOW$")) {
        cancel = true;
        pages.ShowThisWeek();
    }
    if (Contains(s, "$EVENT")) {
        cancel = true;
        DropCommand(s, "$EVENT");
        const std::string ref = Characters(s, 1, 12);
        CheckedDayKey(Characters(ref, 3, 10));
        if (ref[0] == 'F') {
            const DayNumbers d = CheckedDay(ReadDay(ref.substr(2)));
            pages.ShowDayPage(d.day, d.month, d.year, size);
        }
        if (editors.EditEvent(ref, false) == -1) pages.show_last(size);
    }

    if (!cancel && UrlFileName(s).starts_with("$")) {
        if (initiator == Initiator::User)
            parts_.dialog.MexDialog(std::string(kUnknownCommand1) + kLineBreak + kUnknownCommand2,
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

    pages.FitWidth(size.Width);
    pages.FitHeight(size.Height);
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

void CommandDispatcher::Print() {
    if (!PrintBackgroundEnabled(parts_.settings) &&
        parts_.dialog.MexDialog(
            std::string(kAskPrintBackground1) + kLineBreak + kAskPrintBackground2, kYes, kNo) == 1)
        SetPrintBackground(parts_.settings, true);
    // Printing goes ahead whatever the answer; a failure to print is not reported.
    try {
        if (parts_.browser.CanPrint()) {
            parts_.browser.Print(PrintBackgroundEnabled(parts_.settings));
        } else {
            const std::string copy = parts_.appDir + "current/PRINT.htm";
            std::filesystem::copy_file(parts_.pages.PagePath(), copy,
                                       std::filesystem::copy_options::overwrite_existing);
            parts_.shell.Open(copy);
        }
    } catch (...) {
    }
}

}  // namespace agendix
