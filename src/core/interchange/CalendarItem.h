#pragma once
// One event as iCalendar carries it and Agendix needs it, apart from any store. Times are the
// machine's local wall-clock time; the original content lines ride along so that a round trip
// writes back exactly what was read unless the value itself was changed.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace agendix {

// A wall-clock date-time with no zone attached.
struct LocalDateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    auto operator<=>(const LocalDateTime&) const = default;
};

// One VALARM.
struct CalendarAlarm {
    bool absolute = false;           // TRIGGER;VALUE=DATE-TIME
    std::int64_t offsetSeconds = 0;  // relative: seconds from the start (or end), negative = before
    bool relativeToEnd = false;      // TRIGGER;RELATED=END
    LocalDateTime at;                // absolute: local time
    std::string action = "DISPLAY";  // ACTION value, upper case
    std::string description;         // DESCRIPTION, unescaped
    // The TRIGGER content line as read ("TRIGGER:-PT15M"); written back while it still means the
    // fields above. Empty for an alarm made here.
    std::string triggerLine;
    // Every other property of the alarm (REPEAT, DURATION, ATTACH, SUMMARY, X-...), one unfolded
    // content line each, written back unchanged.
    std::vector<std::string> extra;

    bool operator==(const CalendarAlarm&) const = default;
};

struct CalendarItem {
    std::string uid;  // read from UID, or a stable "agendix-" + hash of the event when it had none

    // Local times. For an all-day event they are dates at 00:00 and end is exclusive, as in
    // iCalendar: a one-day event on 5 May ends on 6 May 00:00. A timed event without DTEND or
    // DURATION ends at its start.
    LocalDateTime start;
    LocalDateTime end;
    bool allDay = false;
    // The TZID of DTSTART as written in the file ("Europe/Rome", "W. Europe Standard Time");
    // empty for UTC, floating and date values.
    std::string tzid;
    // The VTIMEZONE the file gave for tzid, unfolded lines joined by "\n", kept only when tzid is
    // not a zone of the builtin database (a Windows name, a vendor's name); empty otherwise.
    std::string timezoneDefinition;
    // The DTSTART and DTEND (or DURATION) content lines as read; written back while they still
    // give start and end. Empty for an event made here or for a missing DTEND.
    std::string startLine;
    std::string endLine;

    std::string title;        // SUMMARY, unescaped
    std::string description;  // DESCRIPTION, unescaped, lines separated by "\n"
    // Done is ours: X-AGENDIX-DONE:TRUE (RFC 5545 allows STATUS:COMPLETED only on to-dos). A
    // STATUS:COMPLETED that another program put on an event also reads as done.
    bool done = false;
    std::string status;  // STATUS value as read (CONFIRMED, TENTATIVE, CANCELLED, ...), upper case

    std::vector<CalendarAlarm> alarms;

    // Repetition, kept as text: the RRULE value verbatim ("FREQ=WEEKLY;BYDAY=MO;COUNT=10"), and
    // the RDATE and EXDATE dates in local time beside their content lines as read.
    std::string rrule;
    std::vector<LocalDateTime> rdates;
    std::vector<LocalDateTime> exdates;
    std::vector<std::string> rdateLines;
    std::vector<std::string> exdateLines;
    // An override of one occurrence: RECURRENCE-ID in local time and its content line.
    std::optional<LocalDateTime> recurrenceId;
    std::string recurrenceIdLine;

    // Everything else, written back unchanged: each property Agendix does not use (ATTENDEE,
    // LOCATION, CATEGORIES, ORGANIZER, X-..., ...) as one unfolded content line, and each unknown
    // sub-component as its unfolded lines joined by "\n" (BEGIN...END).
    std::vector<std::string> extra;

    bool operator==(const CalendarItem&) const = default;
};

}  // namespace agendix
