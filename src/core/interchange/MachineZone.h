#pragma once
// A change of the machine's zone moves the events that have a zone of their own and keeps the
// floating ones where they are on the wall clock.
//
// How: series re-project themselves each time the repeat store is read (their records keep the
// zone's wall clock). Plain events lie in the day archive of their local start day, which a
// projection on read cannot change; so the folder records the name of the machine's zone it was
// last opened in (<program folder>/interchange/machine-zone), and when that differs from the
// zone now, every imported plain event whose kept start has a zone is put again at the local
// time its zone gives now (CalendarBridge::Get works those times out), moving to another day
// archive when its day changes. Events made here, or whose kept start is floating or a date,
// are not touched.

#include <string>

namespace agendix {

class CalendarBridge;

// Does the moving when the machine's zone differs from the one recorded (or none was recorded)
// and then records it. Returns the number of events moved. Never throws: a failure leaves the
// old name recorded, so the next opening tries again.
int FollowMachineZone(const std::string& appDir, CalendarBridge& calendar);

// The file where the zone name is recorded.
std::string MachineZonePath(const std::string& appDir);

}  // namespace agendix
