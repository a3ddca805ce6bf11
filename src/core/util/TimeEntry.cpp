/*
 * Turns loosely typed times into the hh:mm text, reads that text back, and words a number of
 * minutes. NormaliseTime reduces the input with SimplifyLooseEntry, picks the hour and minute
 * digits by the shape that is left, clamps them and hands them to TimeText, the same writer whose
 * output ReadTimeText accepts.
 */
#include "core/util/TimeEntry.h"

#include "core/text/Translate.h"
#include "core/util/LooseEntry.h"

#include <algorithm>

namespace agendix {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a run of ASCII digits as a decimal number with no checks; the callers here pass at most
// five digits, so int cannot overflow.
int Number(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// Up to maxChars characters (not bytes) of text, each character that is not a digit made one
// separator.
}  // namespace

std::string TimeText(int hour, int minute, char separator) {
    std::string text;
    text += static_cast<char>('0' + hour / 10 % 10);
    text += static_cast<char>('0' + hour % 10);
    text += separator;
    text += static_cast<char>('0' + minute / 10 % 10);
    text += static_cast<char>('0' + minute % 10);
    return text;
}

// Splits at the first separator, so a second separator stays in the minute part and fails the
// digit test; "9:5" reads as 9:05, and "24:00" is refused.
bool ReadTimeText(std::string_view text, ClockTime& time, char separator) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) return false;
    const std::string_view h = text.substr(0, at);
    const std::string_view m = text.substr(at + 1);
    auto digits = [](std::string_view part) {
        return !part.empty() && part.size() <= 2 && std::all_of(part.begin(), part.end(), IsDigit);
    };
    if (!digits(h) || !digits(m)) return false;
    const int hour = Number(h), minute = Number(m);
    if (hour > 23 || minute > 59) return false;
    time = {hour, minute};
    return true;
}

std::string NormaliseTime(std::string_view text, const std::string& fallback, char separator) {
    const std::string s = SimplifyLooseEntry(text, 5, separator);

    const std::size_t separators = std::count(s.begin(), s.end(), separator);
    std::string h, m;
    // With no separator the length decides: "9" gives 09:00 and "1430" gives 14:30, while five
    // digits or an empty text give fallback.
    if (separators == 0) {
        switch (s.size()) {
            case 1:
            case 2:
                h = s;
                m.assign(1, '0');
                break;
            case 3:
                // "930" is 9:30, but "975" cannot be 9:75: then the hour takes two digits.
                if (Number(s.substr(1, 2)) >= 60) {
                    h = s.substr(0, 2);
                    m = s.substr(2, 1);
                } else {
                    h = s.substr(0, 1);
                    m = s.substr(1, 2);
                }
                break;
            case 4:
                h = s.substr(0, 2);
                m = s.substr(2, 2);
                break;
            default:
                return fallback;
        }
    } else if (separators == 1) {
        // The two sides of the one separator: with ':' as separator, "14.30" arrives as "14:30",
        // and "9,5" gives hour 9, minute 5, so 09:05.
        const std::size_t at = s.find(separator);
        h = s.substr(0, at);
        m = s.substr(at + 1);
    } else {
        return fallback;
    }
    // Only a lone separator leaves no hour, because SimplifyLooseEntry never strips the last
    // character.
    if (h.empty()) return fallback;
    // Clamped, not refused: "975" splits into hour 97 and minute 5 and is written as 23:05.
    const int hour = std::min(Number(h), 23);
    const int minute = m.empty() ? 0 : std::min(Number(m), 59);
    return TimeText(hour, minute, separator);
}

std::string DurationText(int minutes) {
    const int hours = minutes / 60;
    const int rest = minutes - hours * 60;
    std::string text;
    std::string hourText, minuteText;
    if (hours > 0)
        hourText =
            FormatText(TrPlural("%d hour", "%d hours", static_cast<unsigned long>(hours)), hours);
    // Minutes appear alone when there is no whole hour, or beside the hours when some are left
    // over: 150 gives both parts, 120 only the hours and 45 only the minutes.
    if ((hours == 0 && rest > 0) || (hours > 0 && rest != 0))
        minuteText =
            FormatText(TrPlural("%d minute", "%d minutes", static_cast<unsigned long>(rest)), rest);
    if (!hourText.empty() && !minuteText.empty())
        // TRANSLATORS: hours and minutes of a duration, "2 hours and 30 minutes".
        return FormatText(TrContext("duration", "%s and %s"), hourText, minuteText);
    return hourText + minuteText;
}

}  // namespace agendix
