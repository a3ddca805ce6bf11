#pragma once
// iCalendar (RFC 5545) in and out: VEVENTs become CalendarItems in the machine's local time (TZ
// as the C library sees it), and CalendarItems become a VCALENDAR that gives back what was read.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "core/interchange/CalendarItem.h"

namespace agendix {

// Where an item of a parse came from, and what tells two versions of it apart.
struct CalendarSource {
    std::size_t line = 0;    // the line of its BEGIN:VEVENT
    std::string title;       // its SUMMARY, unescaped
    long long sequence = 0;  // SEQUENCE, 0 when none
    std::string stamp;       // DTSTAMP as written ("20240301T080000Z"), empty when none
};

// "Event at line 12 ("Standup")", as messages name an item.
std::string SourceLabel(const CalendarSource& source);

struct CalendarParse {
    std::vector<CalendarItem> items;
    std::vector<CalendarSource> sources;  // one per item, in the same order
    // One English sentence per component left out, saying which and why.
    std::vector<std::string> problems;
    // Items that were read but not exactly as written (an unknown zone read as local time, an
    // end before the start, a line that is not a content line, ...), one sentence each.
    std::vector<std::string> warnings;
};

// Never throws on bad text: every broken event is a problem, the rest is read. VEVENTs without a
// VCALENDAR around them are read too. The calendar's METHOD and X-WR-* properties (those given
// before an event) go with the event, as a block of its extra lines that only WriteCalendarFile
// writes out.
CalendarParse ParseCalendar(std::string_view text);

// The same one event at a time: each is handed to take as soon as it is read, and only problems
// and warnings are collected in result (its items stay empty), so that a large file's events need
// not all be held at once.
using CalendarEventSink = std::function<void(CalendarItem&&, CalendarSource&&)>;
void ReadCalendarEvents(std::string_view text, CalendarParse& result,
                        const CalendarEventSink& take);
// From a UTF-8 stream read as it goes (twice: the zones first); only the lines being read are
// held.
void ReadCalendarEvents(std::istream& in, CalendarParse& result, const CalendarEventSink& take);

// A VCALENDAR with one VEVENT per item and a VTIMEZONE for each TZID used. DTSTAMP is the
// current time, or stampUnixSeconds (UTC) for a reproducible text.
std::string WriteCalendar(const std::vector<CalendarItem>& items);
std::string WriteCalendar(const std::vector<CalendarItem>& items, std::int64_t stampUnixSeconds);

// The same as a file to hand to another program: with the calendar properties the items came
// with (METHOD only when they all share it). A server's calendar resource carries none.
std::string WriteCalendarFile(const std::vector<CalendarItem>& items);
std::string WriteCalendarFile(const std::vector<CalendarItem>& items,
                              std::int64_t stampUnixSeconds);

// A changed occurrence whose series is not here, as an event of its own: its RECURRENCE-ID line
// goes with its extra lines, so that it goes out as it came. OccurrenceOfStandalone gives it back
// as the change of one occurrence; false when item is no such event.
CalendarItem StandaloneOccurrence(const CalendarItem& change);
bool OccurrenceOfStandalone(const CalendarItem& item, CalendarItem& change);

}  // namespace agendix
