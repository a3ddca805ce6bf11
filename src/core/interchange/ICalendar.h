#pragma once
// iCalendar (RFC 5545) in and out: VEVENTs become CalendarItems in the machine's local time (TZ
// as the C library sees it), and CalendarItems become a VCALENDAR that gives back what was read.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/interchange/CalendarItem.h"

namespace agendix {

struct CalendarParse {
    std::vector<CalendarItem> items;
    // One English sentence per component left out, saying which and why.
    std::vector<std::string> problems;
    // Items that were read but not exactly as written (an unknown zone read as local time, an
    // end before the start, a line that is not a content line, ...), one sentence each.
    std::vector<std::string> warnings;
};

// Never throws on bad text: every broken event is a problem, the rest is read.
CalendarParse ParseCalendar(std::string_view text);

// A VCALENDAR with one VEVENT per item and a VTIMEZONE for each TZID used. DTSTAMP is the
// current time, or stampUnixSeconds (UTC) for a reproducible text.
std::string WriteCalendar(const std::vector<CalendarItem>& items);
std::string WriteCalendar(const std::vector<CalendarItem>& items, std::int64_t stampUnixSeconds);

}  // namespace agendix
