/*
 * Turns a loosely typed date into day, month and four-digit year joined by the separator, or into
 * an empty string when no date can be read. NormaliseDate cleans the text with SimplifyLooseEntry
 * and cuts it into three parts by its length or its separators. Convert reads the parts, widens a
 * short year against the clock and the window, checks the date and formats it with ShortDateText.
 * ReadShortDate reads that shape back without any widening.
 */
#include "core/util/DateEntry.h"

#include "core/util/LooseEntry.h"

#include <array>

namespace agendix {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// First year of the six-digit scan for each variant. The scan ends at 2099: any year from 1900
// on at the third place would otherwise read as month 19 or 20, so a wider scan only rescues
// texts that would give no date at all ("112025").
int FirstScanYear(DateEntryVariant variant) {
    return variant == DateEntryVariant::EventEditor ? 1999 : 1910;
}
constexpr int kLastScanYear = 2099;

std::string Digits2(int value) {
    // Only the last two digits of the value are kept: 5 gives "05", and 123 gives "23".
    return std::string{static_cast<char>('0' + value / 10 % 10),
                       static_cast<char>('0' + value % 10)};
}

// A part of a reading: digits are taken while the value read so far is below 1000.
bool ReadPart(std::string_view part, int& value, int& digits) {
    value = 0;
    digits = 0;
    std::size_t at = 0;
    // Leading zeros cost nothing: "01234" reads as 1234 with 5 digits. "12345" stops at 1234 with
    // a digit left over and fails, and an empty part also fails.
    while (at < part.size() && value < 1000) {
        if (!IsDigit(part[at])) return false;
        value = value * 10 + (part[at] - '0');
        ++at;
        ++digits;
    }
    return at == part.size() && digits > 0;
}

struct Reading {
    std::string day, month, year;
};

std::string Convert(const Reading& reading, int window, const Clock& clock, char separator) {
    int day, month, year, digits;
    if (!ReadPart(reading.day, day, digits) || !ReadPart(reading.month, month, digits) ||
        !ReadPart(reading.year, year, digits))
        return {};
    // digits holds the count from the last ReadPart call, the year's, so only a year written with
    // one or two digits is widened.
    if (digits <= 2) {
        const int base = DecodeDate(clock.Now()).year - window;
        year += (base / 100) * 100;
        // With the current year 2025 and a window of 50, base is 1975: "30" becomes 2030 and "80"
        // becomes 1980. With a window of 0 or less, the year is never moved up a century.
        if (window > 0 && year < base) year += 100;
    }
    if (year < 1 || year > 9999 || !IsValidDate(year, month, day)) return {};
    return ShortDateText(EncodeDate(year, month, day), separator);
}

}  // namespace

std::string NormaliseDate(std::string_view text, DateEntryVariant variant, int window,
                          const Clock& clock, char separator) {
    std::string s = SimplifyLooseEntry(text, 10, separator);

    int separators = 0;
    for (char c : s) separators += c == separator;

    Reading reading;
    if (separators == 0) {
        switch (s.size()) {
            case 8:
                reading = {s.substr(0, 2), s.substr(2, 2), s.substr(4, 4)};
                break;
            case 6: {
                bool yearFound = false;
                // "112025" finds 2025 at position 2 and reads as 1/1/2025. "251299" finds no year
                // there and reads as 25/12/99.
                for (int year = FirstScanYear(variant); year <= kLastScanYear && !yearFound; ++year)
                    yearFound = s.find(std::to_string(year)) == 2;
                if (yearFound)
                    reading = {s.substr(0, 1), s.substr(1, 1), s.substr(2, 4)};
                else
                    reading = {s.substr(0, 2), s.substr(2, 2), s.substr(4, 2)};
                break;
            }
            case 5: {
                const int d = std::stoi(s.substr(0, 2));
                const int m = s[2] - '0';
                const int y = std::stoi(s.substr(3, 2));
                // The year is pinned here with 50 as the turn, so this reading passes a four-digit
                // year that Convert does not widen. The fallback below keeps two digits, so window
                // applies to it.
                const std::string year4 = (y >= 50 ? "19" : "20") + s.substr(3, 2);
                // A day too large for the month switches to a one-digit day and a two-digit month:
                // "91225" gives day 91, so it reads as 9/12/25.
                if (d > DaysInMonth(m, std::stoi(year4)))
                    reading = {s.substr(0, 1), s.substr(1, 2), s.substr(3, 2)};
                else
                    reading = {s.substr(0, 2), s.substr(2, 1), year4};
                break;
            }
            case 4:
                // Four digits read as a one-digit day, a one-digit month and a two-digit year:
                // "1225" is 1/2/25.
                reading = {s.substr(0, 1), s.substr(1, 1), s.substr(2, 2)};
                break;
            default:
                return {};
        }
    } else if (separators == 2) {
        const std::size_t first = s.find(separator);
        const std::size_t second = s.find(separator, first + 1);
        // Empty parts, as in "1//2025", fail in ReadPart.
        reading = {s.substr(0, first), s.substr(first + 1, second - first - 1),
                   s.substr(second + 1)};
    } else {
        // One separator, or more than two, gives no date.
        return {};
    }
    return Convert(reading, window, clock, separator);
}

std::string ShortDateText(DateTime date, char separator) {
    const DateParts parts = DecodeDate(date);
    std::string year = std::to_string(parts.year);
    while (year.size() < 4) year.insert(year.begin(), '0');
    return Digits2(parts.day) + separator + Digits2(parts.month) + separator + year;
}

bool ReadShortDate(std::string_view text, DateTime& date, char separator) {
    const std::size_t first = text.find(separator);
    if (first == std::string_view::npos) return false;
    const std::size_t second = text.find(separator, first + 1);
    // Exactly two separators are required, and a third one fails.
    if (second == std::string_view::npos ||
        text.find(separator, second + 1) != std::string_view::npos)
        return false;
    int day, month, year, digits;
    if (!ReadPart(text.substr(0, first), day, digits) ||
        !ReadPart(text.substr(first + 1, second - first - 1), month, digits) ||
        !ReadPart(text.substr(second + 1), year, digits))
        return false;
    // The year is taken as written, so "01/02/25" is year 25 and is not widened.
    if (year < 1 || year > 9999 || !IsValidDate(year, month, day)) return false;
    date = EncodeDate(year, month, day);
    return true;
}

}  // namespace agendix
