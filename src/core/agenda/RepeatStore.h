#pragma once
// Repeating events, kept beside the day archives in one archive of the container format,
// <program folder>/repeat/repeat.agd: one entry per series, named by the series id in decimal
// ("0", "17"), holding the series as a text record (the format is in RepeatStore.cpp), and
// beside it, for a series that has one, its identity in the entry "17.id" (RecordIdentity.h),
// always written and deleted in the same change as the series; Load never reads it. The day
// archives never hold occurrences; views ask this store for the occurrences of their days and
// merge them with the stored events.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/agenda/EventRecord.h"
#include "core/agenda/RecordIdentity.h"
#include "core/agenda/RepeatRule.h"

namespace agendix {

using SeriesId = int32_t;

// Ids 0 to kMaxSeries - 1: each must fit the two characters an occurrence's event id has for it.
constexpr SeriesId kMaxSeries = 48 * 62;

// What one occurrence shows.
struct RepeatEventFields {
    DateTime start = 0;  // date and time
    DateTime end = 0;    // not earlier than start; may fall on a later day
    std::string title;
    std::string description;  // lines separated by "\n", as the editor's memo holds them
    bool notify = false;
    int advance = 0;  // minutes of advance notice, 0 to 65535

    bool operator==(const RepeatEventFields&) const = default;
};

// One occurrence changed on its own (an iCalendar RECURRENCE-ID): it shows these fields in place
// of the series' ones, and may have moved to another day.
struct OccurrenceOverride {
    DayNumber original = 0;  // the day the rule gives it
    RepeatEventFields fields;
    bool done = false;
    std::string extra;  // opaque, kept for the importer

    bool operator==(const OccurrenceOverride&) const = default;
};

struct RepeatingEvent {
    SeriesId id = -1;          // given by RepeatStore::Add
    RepeatEventFields fields;  // the first occurrence: its day is the rule's start
    RepeatRule rule;
    std::vector<DayNumber> deleted;             // occurrences taken out, in day order
    std::vector<OccurrenceOverride> overrides;  // in order of original day, one per day
    std::string extra;  // opaque text the importer keeps (iCalendar properties it does not use)

    // The zone the series repeats in: its TZID and, for a name the system's zone database does
    // not know, the VTIMEZONE text that defines it. Empty: floating, the machine's wall clock.
    // The rule's days (deleted, overrides' original) are days of that zone; fields and overrides
    // hold the machine's wall-clock times, worked out anew each time the record is read, so a
    // change of the machine's zone moves the series with its zone.
    std::string zone;
    std::string zoneDefinition;
    // With a zone: the first occurrence's wall-clock start there. Follows fields.start when that
    // is changed (see SeriesZoneStart).
    DateTime zoneStart = 0;

    bool operator==(const RepeatingEvent&) const = default;
};

class TimeZone;

// The zone of a series; nullptr for a floating one, or one whose zone cannot be found (its times
// then count as the machine's).
const TimeZone* SeriesZone(const RepeatingEvent& series);
// The series' first start in its zone: zoneStart while fields.start is still that instant, else
// fields.start taken to the zone; fields.start for a series without a zone.
DateTime SeriesZoneStart(const RepeatingEvent& series);
// The machine's wall-clock start of the occurrence the rule gives on day.
DateTime OccurrenceStart(const RepeatingEvent& series, DayNumber day);
// The rule's day of an occurrence (or exception) at this machine's wall-clock time.
DayNumber SeriesDayOf(const RepeatingEvent& series, DateTime machineTime);

// One occurrence ready to show.
struct Occurrence {
    SeriesId series = -1;
    DayNumber day = 0;  // the day the rule gives it: with series, names the occurrence
    DateTime start = 0;
    DateTime end = 0;
    std::string title;
    std::string description;  // lines separated by "\n"
    bool notify = false;
    int advance = 0;
    bool done = false;
    bool changed = false;  // shows an override

    bool operator==(const Occurrence&) const = default;
};

// The event id of an occurrence: two characters for the series, the first never a digit, "F",
// "f", "X" or "x" (so never a stored event's number, the notes entry or a whole-day reference),
// followed by the DayKey of the occurrence's day. "" for a series id out of range.
std::string OccurrenceId(SeriesId series, DayNumber day);
// True when id (or an EventRef) names an occurrence; then series and day are filled.
bool ReadOccurrenceId(std::string_view id, SeriesId& series, DayNumber& day);

// The occurrence as the day store's record: Id from OccurrenceId, the title and description cut
// to the record's fields, the advance notice held at 65535.
EventRecord ToEventRecord(const Occurrence& occurrence);

// The record text of a series and back; ReadSeriesRecord gives an empty text or the reason the
// record cannot be read ("line 4: unknown field "colour"").
std::string WriteSeriesRecord(const RepeatingEvent& series);
std::string ReadSeriesRecord(std::string_view text, RepeatingEvent& series);

class RepeatStore {
  public:
    // appDir ends in "/".
    explicit RepeatStore(const std::string& appDir);

    const std::string& Path() const { return path_; }

    // Reads every series into memory, the file opened read-only and shared; a missing file is an
    // empty store and is not created. Returns one message per entry that could not be read
    // (naming the file, the entry and the reason); those series are left out and their entries
    // stay as they are. Raises ArchiveError when the file itself cannot be read (memory then
    // empty). Call it before anything else, and again to see changes made by other programs.
    std::vector<std::string> Load();

    // In id order.
    const std::vector<RepeatingEvent>& Series() const { return series_; }
    const RepeatingEvent* Find(SeriesId id) const;

    // Each change writes the one series' entry (the archive journals the write, so a crash leaves
    // the old or the new record) and then the memory. Archive faults raise ArchiveError and leave
    // the memory as it was. The rule's start is set to the day of fields.start.

    // The new series' id, or -1 with problem filled (a rule that does not repeat or fails
    // CheckRule, no id left). The series gets the identity given, or none: never the one of an
    // earlier series of that id.
    SeriesId Add(RepeatingEvent series, std::string& problem,
                 const RecordIdentity* identity = nullptr);
    // Replaces the series of the same id; false with problem filled when there is none or the
    // rule is refused. Exceptions are kept as given. identity: replaces the series' identity;
    // without it the identity stays.
    bool Update(const RepeatingEvent& series, std::string& problem,
                const RecordIdentity* identity = nullptr);
    // False when there is no such series. Its identity goes with it.
    bool Remove(SeriesId id);

    // The identity of the series, read from the file (a pending one of a batch first); false
    // when it has none. Raises ArchiveError (also for an identity that cannot be read).
    bool ReadIdentity(SeriesId id, RecordIdentity& identity) const;
    // Every stored identity by series id, for series that are loaded. Raises ArchiveError when
    // the file cannot be read; an identity that cannot be read is left out (problems).
    std::map<SeriesId, RecordIdentity> ReadIdentities(std::vector<std::string>* problems) const;
    // Writes the identity of a loaded series alone (a batch: at its commit).
    bool SetIdentity(SeriesId id, const RecordIdentity& identity);
    // Takes one occurrence out (and its override, if any); false when the series has no
    // occurrence on that day.
    bool DeleteOccurrence(SeriesId id, DayNumber day);
    // Changes one occurrence on its own (replacing an earlier change of it); false when the series
    // has no occurrence on change.original.
    bool OverrideOccurrence(SeriesId id, const OccurrenceOverride& change);

    // Many changes as one, for imports: between BeginBatch and CommitBatch, Add, Update, Remove
    // and the occurrence changes change the memory only, and CommitBatch writes them all as one
    // change of the archive (raising ArchiveError, the memory then ahead of the file).
    void BeginBatch();
    void CommitBatch();

    // The occurrences that start on the day, or from firstDay to lastDay, ordered by start, then
    // title (byte-wise), then series. A changed occurrence shows on the day it was moved to.
    std::vector<Occurrence> OccurrencesOn(DayNumber day) const;
    // The occurrence that ReadOccurrenceId names (day: the day the rule gives it, also when it
    // was moved); false when the series has none there or it was deleted.
    bool FindOccurrence(SeriesId id, DayNumber day, Occurrence& occurrence) const;
    std::vector<Occurrence> OccurrencesBetween(DayNumber firstDay, DayNumber lastDay) const;

  private:
    void EnsureFolder() const;
    void WriteSeries(const RepeatingEvent& series, const RecordIdentity* identity,
                     bool dropIdentity);
    RepeatingEvent* FindMutable(SeriesId id);

    std::string appDir_;
    std::string path_;
    std::vector<RepeatingEvent> series_;
    // While a batch is open: the records to write and the entries to delete, and the ids the
    // archive held when it began.
    bool batching_ = false;
    std::map<SeriesId, std::string> pendingWrites_;
    std::set<SeriesId> pendingDeletes_;
    std::map<SeriesId, std::string> pendingIdentities_;  // "" deletes the identity
    std::vector<bool> idsInFile_;
};

}  // namespace agendix
