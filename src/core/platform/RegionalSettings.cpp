/*
 * Supplies month and week-day names, separators and long time and date formats behind
 * RegionalSettings in two ways: fixed tables, and names and separators copied from the C library's
 * LC_TIME locale when a LocaleRegionalSettings is built. Both clamp out-of-range month and day
 * numbers and build the long date as day name, day, month name and year. DefaultRegional returns
 * what SetDefaultRegional installed, or else a process-wide locale instance built on its first
 * call.
 */
#include "core/platform/RegionalSettings.h"

#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace agendix {
namespace {

// Indexed by month - 1, so entry 0 is month 1.
const char* const kLongMonths[12] = {"gennaio",   "febbraio", "marzo",    "aprile",
                                     "maggio",    "giugno",   "luglio",   "agosto",
                                     "settembre", "ottobre",  "novembre", "dicembre"};
const char* const kShortMonths[12] = {"gen", "feb", "mar", "apr", "mag", "giu",
                                      "lug", "ago", "set", "ott", "nov", "dic"};
// Monday first, matching the program's 1 Monday ... 7 Sunday numbering.
const char* const kLongDays[7] = {"lunedì",  "martedì", "mercoledì", "giovedì",
                                  "venerdì", "sabato",  "domenica"};
const char* const kShortDays[7] = {"lun", "mar", "mer", "gio", "ven", "sab", "dom"};

// Out-of-range values land on the nearest end, 0 giving 1 and 13 giving 12, so table lookups never
// leave the arrays.
int ClampMonth(int month) {
    return month < 1 ? 1 : month > 12 ? 12 : month;
}
int ClampDay(int weekday) {
    return weekday < 1 ? 1 : weekday > 7 ? 7 : weekday;
}

// Pads to at least two digits, so 5 gives "05"; 100 or more prints in full.
std::string TwoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

std::string FormatTimeWith(DateTime value, char separator) {
    const TimeParts t = DecodeTime(value);
    return TwoDigits(t.hour) + separator + TwoDigits(t.minute) + separator + TwoDigits(t.second);
}

// The first character of a date format that is neither a conversion nor a letter.
char SeparatorOf(const char* format, char fallback) {
    // Example: "%d/%m/%y" skips each conversion with its letter and returns '/'; "%H.%M" returns
    // '.'. Spaces and non-ASCII bytes are passed over; a null format or one without a separator
    // gives fallback.
    if (!format) return fallback;
    for (const char* p = format; *p; ++p) {
        if (*p == '%') {
            // %T, %R and %r stand for hours and minutes joined by a colon.
            if (p[1] == 'T' || p[1] == 'R' || p[1] == 'r') return ':';
            // A "%" at the very end is not stepped past, so the loop stops on the terminating NUL
            // instead of reading beyond it.
            if (p[1]) ++p;
            continue;
        }
        if (static_cast<unsigned char>(*p) < 0x80 &&
            !std::isalnum(static_cast<unsigned char>(*p)) && *p != ' ')
            return *p;
    }
    return fallback;
}

}  // namespace

std::string FixedRegionalSettings::LongMonthName(int month) const {
    return kLongMonths[ClampMonth(month) - 1];
}
std::string FixedRegionalSettings::ShortMonthName(int month) const {
    return kShortMonths[ClampMonth(month) - 1];
}
std::string FixedRegionalSettings::LongDayName(int weekday) const {
    return kLongDays[ClampDay(weekday) - 1];
}
std::string FixedRegionalSettings::ShortDayName(int weekday) const {
    return kShortDays[ClampDay(weekday) - 1];
}
std::string FixedRegionalSettings::FormatLongTime(DateTime value) const {
    return FormatTimeWith(value, ':');
}
std::string FixedRegionalSettings::FormatLongDate(DateTime value) const {
    const DateParts d = DecodeDate(value);
    return LongDayName(DayOfWeekMonday(value)) + " " + std::to_string(d.day) + " " +
           LongMonthName(d.month) + " " + std::to_string(d.year);
}

LocaleRegionalSettings::LocaleRegionalSettings() {
    // The empty name adopts the environment's LC_TIME for the whole process, not just this object,
    // before nl_langinfo is read.
    std::setlocale(LC_TIME, "");
    static const nl_item kMon[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                     MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
    static const nl_item kAbMon[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                       ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
    // nl_langinfo counts days from Sunday.
    static const nl_item kDay[7] = {DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7, DAY_1};
    static const nl_item kAbDay[7] = {ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5,
                                      ABDAY_6, ABDAY_7, ABDAY_1};
    // Each nl_langinfo result is copied into a std::string at once, since a later call may
    // overwrite the storage it points to; kDay starts at DAY_2, so index 0 holds Monday.
    for (int i = 0; i < 12; ++i) {
        longMonths_[i] = nl_langinfo(kMon[i]);
        shortMonths_[i] = nl_langinfo(kAbMon[i]);
    }
    for (int i = 0; i < 7; ++i) {
        longDays_[i] = nl_langinfo(kDay[i]);
        shortDays_[i] = nl_langinfo(kAbDay[i]);
    }
    // '/' and ':' stand in when the locale's formats show no separator.
    dateSeparator_ = SeparatorOf(nl_langinfo(D_FMT), '/');
    timeSeparator_ = SeparatorOf(nl_langinfo(T_FMT), ':');
}

std::string LocaleRegionalSettings::LongMonthName(int month) const {
    return longMonths_[ClampMonth(month) - 1];
}
std::string LocaleRegionalSettings::ShortMonthName(int month) const {
    return shortMonths_[ClampMonth(month) - 1];
}
std::string LocaleRegionalSettings::LongDayName(int weekday) const {
    return longDays_[ClampDay(weekday) - 1];
}
std::string LocaleRegionalSettings::ShortDayName(int weekday) const {
    return shortDays_[ClampDay(weekday) - 1];
}
std::string LocaleRegionalSettings::FormatLongTime(DateTime value) const {
    return FormatTimeWith(value, timeSeparator_);
}
std::string LocaleRegionalSettings::FormatLongDate(DateTime value) const {
    const DateParts d = DecodeDate(value);
    return LongDayName(DayOfWeekMonday(value)) + " " + std::to_string(d.day) + " " +
           LongMonthName(d.month) + " " + std::to_string(d.year);
}

namespace {
// Not owned: whoever calls SetDefaultRegional keeps the object alive while it is set.
const RegionalSettings* g_regional = nullptr;
}

const RegionalSettings& DefaultRegional() {
    // Built on the first call even when g_regional is set, then kept for the life of the process.
    static const LocaleRegionalSettings locale;
    return g_regional ? *g_regional : locale;
}

void SetDefaultRegional(const RegionalSettings* settings) {
    g_regional = settings;
}

}  // namespace agendix
