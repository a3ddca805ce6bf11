#pragma once
// The day store: the day archives (day/<date>.day, holding events.dat and notes.dat), and the
// program's one owner of the loaded day. Page generators, the alert window and the dispatcher reach
// the day through the one instance; a reader calls LoadDay right before reading DayEvents, since
// every other caller replaces it.

#include <string>
#include <vector>

#include "core/agenda/EventRecord.h"
#include "core/agenda/RecordIdentity.h"
#include "core/archive/Archive.h"
#include "core/platform/DateTime.h"
#include "core/text/Translate.h"

namespace agendix {

// Shown when a day would have to hold more events than a day archive has room for.
inline constexpr const char* kDayFullMessage =
    TrNoop("A day cannot hold more than 60 events: the event was not saved.");

// Results of SaveDayEvents.
enum : int { kDaySaved = 0, kDayFull = 1 };

// The excerpt of a day's notes shown by the week page ("Riunione ore 9..."); empty means no notes
// entry.
std::string NotesExcerpt(const std::string& notes);

class DayStore {
  public:
    // appDir ends in "/"; day archives live in appDir + "day/".
    explicit DayStore(const std::string& appDir);

    const std::string& DayDir() const { return dayDir_; }
    std::string DayArchivePath(const std::string& text) const {
        return agendix::DayArchivePath(dayDir_, text);
    }

    // Refills DayEvents from the day's "events.dat" (at most 60 records); withNotes also refills
    // DayNotes; with both flags a notes entry (Id "FF") is put first when the day has notes.
    // Returns the number of events read, the notes entry not counted. Creates no file and writes
    // nothing: the archive is opened for reading only. A day that cannot be read raises
    // ArchiveError (ArchiveInUseError while another program holds it) and leaves the day empty.
    int LoadDay(const std::string& dayText, bool withNotes, bool withNotesEntry);
    // The same for views that go on without the day: false, the day empty and failure filled when
    // the day archive cannot be read.
    bool TryLoadDay(const std::string& dayText, bool withNotes, bool withNotesEntry,
                    UnreadableArchive& failure);

    // Sorts DayEvents and stores all of it as the day's "events.dat", creating the archive (and the
    // day folder) when needed. Refuses (kDayFull, nothing written) when DayEvents holds more than
    // 60 records or the stored day already holds more than 60, so no event is ever dropped.
    // Identities whose record is no longer there are dropped in the same change.
    int SaveDayEvents(const std::string& dayText);

    // The identities of the day's records ("ids.dat"); empty when it has none. Pages and
    // reminders never read them. Raises ArchiveError (also for an entry that cannot be read).
    RecordIdentities LoadDayIdentities(const std::string& dayText);
    // SaveDayEvents with the identities of the day's records, in one change of the archive: the
    // identities of Ids that DayEvents does not hold are left out.
    int SaveDay(const std::string& dayText, const RecordIdentities& identities);

    // The DayKeys of every day archive, in DayKey order (text order).
    std::vector<std::string> ListDays() const;

    // Moves the event with that Id to the day of record.Start, its identity with it: the new
    // day is written first, then the old one (a crash between leaves it on both days). record is
    // stored as given but for its Id; returns the new Id, or "" when the target day is full or
    // there is no such event.
    std::string MoveEvent(const std::string& fromDay, const std::string& id, EventRecord record);

    // By Start, then by Title byte by byte; equal records keep the order this quicksort gives.
    void SortDayEvents();

    // Loads the day of date (without notes) and returns the smallest event number that no record
    // uses, or 0 when the day already holds 60 events.
    int NewEventNumber(DateTime date);

    // Removes "events.dat" (and the identities) of the day named by characters 3 to 12 of ref, and
    // the archive file when it holds no notes either; a ref whose day part is not a DayKey does
    // nothing. Returns 0.
    int DeleteDayEvents(const EventRef& ref);
    // The same for a DayKey.
    void DeleteDay(const std::string& dayKey);

    std::vector<EventRecord> DayEvents;
    std::string DayNotes;
    // Records the last LoadDay found in "events.dat" before keeping the first 60.
    int StoredEventCount = 0;

  private:
    int SaveDayWith(const std::string& dayText, const RecordIdentities* identities);

    std::string dayDir_;
};

}  // namespace agendix
