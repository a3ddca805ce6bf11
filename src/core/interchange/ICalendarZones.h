#pragma once
// The machine's wall-clock times of a kept calendar item worked out anew from the time lines it
// was read from, for when the machine's zone may have changed since it was read.

#include <string>

#include "core/interchange/CalendarItem.h"

namespace agendix {

// Sets start, end, recurrenceId, rdates, exdates and absolute alarm times from startLine,
// endLine, recurrenceIdLine, rdateLines, exdateLines and the triggers, for each line that gives
// an instant (a TZID the zone database or timezoneDefinition knows, or UTC); floating times,
// dates and lines that do not read stay as they are. A DURATION end keeps the item's length.
// True when anything changed.
bool ProjectToMachineZone(CalendarItem& item);

// The zone a timed item's start is in: its TZID, "UTC" for a start in UTC, "" for a floating or
// all-day one.
std::string ZoneNameOf(const CalendarItem& item);

}  // namespace agendix
