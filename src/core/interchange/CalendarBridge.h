#pragma once
// Calendar items in and out of the stores, keyed by UID: a plain event is one record of its
// start day's archive, a repeating one a series of the RepeatStore with its deleted and changed
// occurrences. What neither record holds (the UID, TZID and the lines as read, alarms beyond the
// reminder, properties Agendix does not use, a title or description longer than the record's
// field) is the record's identity (RecordIdentity.h), kept in the record's own archive and
// written in the same change as the record; Get writes it back while the stored values still say
// the same. Two items are the same only when their UIDs are.
//
// Mapping, both ways:
//   - start and end: local times, the record's Start and End; an all-day or multi-day event is
//     one record on its first day (an all-day event from 00:00 of its first day to 00:00 after
//     its last, as iCalendar counts), and is all-day again on export while both times stay 00:00;
//   - SUMMARY: the title (cut to 40 bytes); DESCRIPTION: the description (cut to 1,000 bytes);
//     done: X-AGENDIX-DONE or STATUS:COMPLETED;
//   - the reminder: the first VALARM that is relative to the start, not after it and a whole
//     number of minutes (at most 65,535) gives Notify and Advance; every other alarm is kept and
//     written back in its place;
//   - RRULE and EXDATE: the series' rule and deleted occurrences; RECURRENCE-ID items: its
//     changed occurrences. A rule the RepeatStore cannot hold (FREQ=HOURLY, BYSETPOS, ...) is
//     stored as its first occurrence and written back as read, with a note in the outcome; so are
//     RDATEs.
// A day holds 60 events: an event for a full day is skipped with a message saying so.
//
// Identity belongs to the record: a record deleted here takes its UID and kept texts with it,
// and a record made here gets a new UID ("agendix-" + 16 hex digits) the first time List sees it,
// whatever Id or series number it took. Where each UID lives is cached in
// <program folder>/interchange/calendar.agd (CalendarIndex), rebuilt from the stores when it is
// missing and checked against them, so that an operation reads only the archives it touches. A
// folder whose index still holds the identities (an earlier version) has them moved into the
// records on first use.
//
// Every change is written before the call returns: the stores first, each record with its
// identity in one atomic change, then the cache. Between BeginBatch and CommitBatch the day
// archives, the repeat store and the cache are written once each at the commit instead (imports
// of thousands of events). List, Get and Remove raise ArchiveError when a file cannot be read or
// written.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/agenda/EventRecord.h"
#include "core/agenda/RecordIdentity.h"
#include "core/agenda/RepeatStore.h"
#include "core/interchange/CalendarIndex.h"
#include "core/interchange/CalendarItem.h"
#include "core/interchange/PutOutcome.h"

namespace agendix {

class DayStore;

class CalendarBridge {
  public:
    struct Entry {
        std::string uid;
        std::string fingerprint;  // changes when the local event changes
    };

    // appDir ends in "/". The stores are not owned; repeats must be loaded (RepeatStore::Load).
    CalendarBridge(const std::string& appDir, DayStore& days, RepeatStore& repeats);

    // Opens the cache (moving the identities of an earlier version's index into the records, or
    // rebuilding it when missing or unreadable); called by the first operation when not called
    // before. Returns one message per archive that a rebuild could not read. Raises ArchiveError.
    std::vector<std::string> Load();

    // Every event of the stores (plain and repeating), giving a UID to those that have none.
    std::vector<Entry> List();
    // The master first, then its changed occurrences (recurrenceId set); empty when the UID is
    // not known or its event was deleted here.
    std::vector<CalendarItem> Get(const std::string& uid);
    // Adds or updates the event of these items (one UID; at most one without recurrenceId).
    // Never throws: a file that cannot be read or written makes the outcome Skipped.
    PutOutcome Put(const std::vector<CalendarItem>& itemsOfOneUid);
    // Deletes the event and forgets the UID; false when the UID is not known.
    bool Remove(const std::string& uid);

    void BeginBatch();
    // Writes what the batch changed. Raises ArchiveError (what was not written is lost).
    void CommitBatch();

  private:
    struct Link {
        CalendarLocation at;
        std::vector<std::string> kept;  // kept item texts, master first; empty for local events
    };
    struct CachedDay {
        std::vector<EventRecord> events;
        RecordIdentities identities;
        int stored = 0;
        bool dirty = false;
        // The cache's entries for this day were right when it was read (or were made right).
        bool trusted = false;
    };

    void EnsureLoaded();
    template <typename Operation>
    auto Guarded(Operation&& operation);
    void RebuildDamaged();
    void Migrate();
    std::vector<std::string> Rebuild();
    void Flush();
    void FlushUnlessBatch();
    CachedDay& Day(const std::string& dayKey);
    bool StampMatches(const std::string& name, const std::string& path);
    bool RepeatTrusted();
    const EventRecord* FindRecord(const std::string& dayKey, const std::string& id);
    std::optional<RecordIdentity> SeriesIdentity(SeriesId id);
    void ReadAllSeriesIdentities();
    std::optional<Link> Verify(const std::string& uid, const CalendarLocation& at);
    std::optional<Link> Locate(const std::string& uid);
    std::optional<Link> SearchChanged(const std::string& uid);
    std::string Fingerprint(const Link& link);
    std::string NewUid();
    void RemoveLocal(const Link& link);
    std::vector<Entry> ListStores();
    std::vector<CalendarItem> GetItems(const std::string& uid);
    PutOutcome PutItems(const std::vector<CalendarItem>& items);

    std::string appDir_;
    DayStore& days_;
    RepeatStore& repeats_;
    CalendarIndex index_;
    bool loaded_ = false;
    int batchDepth_ = 0;
    std::map<std::string, CachedDay> dayCache_;
    // Identities of series read or written since the last flush (nullopt: none).
    std::map<SeriesId, std::optional<RecordIdentity>> seriesIdentities_;
    bool seriesAllRead_ = false;
    std::optional<bool> repeatTrusted_;
    bool repeatWritten_ = false;
    // Day archives and the repeat store changed since the cache noted them, found once per flush.
    bool changedKnown_ = false;
    std::map<std::string, CalendarLocation> changedUids_;
};

// Whole seconds of a stored date-time as a wall-clock time, and back.
LocalDateTime LocalFromDateTime(DateTime value);
DateTime DateTimeFromLocal(const LocalDateTime& t);

}  // namespace agendix
