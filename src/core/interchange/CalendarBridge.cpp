/*
 * Maps calendar interchange items, grouped by UID, onto the agenda's stores: a single event
 * becomes a record in a day archive and a repeating one a series in the repeat store, each stored
 * with an identity holding its UID and the item texts as last put. A cache file (CalendarIndex)
 * notes each UID's location and fingerprint, plus a stamp for every store file it has fully seen,
 * so List answers from it for unchanged files and reads only the others. Days read during a call
 * live in dayCache_ and are written by Flush, which ends each public call unless a batch is open;
 * store files are written before the cache. When the cache proves damaged, Guarded rebuilds it and
 * runs the call once more.
 */
#include "core/interchange/CalendarBridge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <random>
#include <set>

#include "core/agenda/DayStore.h"
#include "core/agenda/NoteText.h"
#include "core/archive/Archive.h"
#include "core/interchange/InterchangeIndex.h"
#include "core/interchange/ICalendarZones.h"
#include "core/interchange/KeptItems.h"
#include "core/platform/TimeZone.h"
#include "core/util/Fnv1a.h"
#include "core/util/Utf8Cut.h"

// The index text of one UID in an earlier version's interchange/calendar.agd, read only to move
// it into the records (Migrate), lines ended by LF:
//
//   ref day 05-05-2024 0305-05-2024     a plain event: its day and its record's Id
//   ref series 17                       a repeating event: its series id
//   item <escaped KeptItems text>       the items as last put, master first

namespace agendix {

namespace {

// ApplyStored cuts a kept title to this many bytes before comparing it with the stored title, to
// tell a cut copy from an edit made here.
constexpr std::size_t kTitleBytes = 40;

// Sixteen lowercase hex digits, most significant first and zero-padded: 255 gives
// 00000000000000ff. Used for fingerprints and new UIDs.
std::string Hex64(uint64_t value) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int k = 15; k >= 0; --k, value >>= 4) text[k] = kHex[value & 15];
    return text;
}

// Continues FNV-1a from the hash so far, so several pieces hash as one stream.
void HashInto(uint64_t& hash, std::string_view bytes) {
    hash = Fnv1a(bytes, hash);
}

// Two decimal digits for 0 to 99: 7 gives 07. PutItems prefixes a day key with it to form a record
// Id.
std::string TwoDigits(int number) {
    return std::string{static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10)};
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The record's description as the editor's memo holds it.
std::string RecordDescription(const EventRecord& record) {
    // The stored field may be NUL-padded: only what comes before the first NUL counts, and
    // trailing blanks are then dropped before conversion to the memo's form.
    std::string_view stored = record.Description.view();
    stored = stored.substr(0, stored.find('\0'));
    while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
    return StoredTextToNote(stored);
}

// The description field a memo text would give.
FixedText<kDescriptionSize> StoredDescription(const std::string& note) {
    FixedText<kDescriptionSize> field;
    // The note is limited to the field's size before conversion, so a long memo is cut rather than
    // overflowing the field.
    field.assign(NoteToStoredText(LimitNoteText(note, kDescriptionSize)));
    return field;
}

// The alarm that is the reminder: relative to the start, not after it, whole minutes that the
// record's Advance can hold. -1 when there is none.
int ReminderAlarm(const CalendarItem& item) {
    for (std::size_t k = 0; k < item.alarms.size(); ++k) {
        const CalendarAlarm& alarm = item.alarms[k];
        // Skips alarms tied to an absolute time or to the end, alarms after the start, offsets
        // that are not whole minutes and advances above 65535 minutes, the range of the uint16
        // that PutItems casts Advance into. E.g. -900 s qualifies as 15 minutes; -90 s does not.
        if (alarm.absolute || alarm.relativeToEnd || alarm.offsetSeconds > 0 ||
            alarm.offsetSeconds % 60 != 0 || -alarm.offsetSeconds / 60 > 65535)
            continue;
        // The first qualifying alarm is the reminder; ApplyStored inserts a new one at the front
        // so that it is the one found next time.
        return static_cast<int>(k);
    }
    return -1;
}

// The fields the stores keep of an item, with times as DateTime; records, series and overrides all
// meet CalendarItems through this shape.
struct StoredFields {
    DateTime start = 0, end = 0;
    std::string title, description;
    bool done = false, notify = false;
    int advance = 0;
};

StoredFields FieldsOf(const CalendarItem& item) {
    StoredFields f;
    f.start = DateTimeFromLocal(item.start);
    // The end is never before the start: an item that ends earlier is stored with zero length.
    f.end = std::max(f.start, DateTimeFromLocal(item.end));
    f.title = item.title;
    f.description = item.description;
    f.done = item.done;
    const int reminder = ReminderAlarm(item);
    f.notify = reminder >= 0;
    // Offsets are negative seconds before the start, so -900 gives an advance of 15.
    f.advance = f.notify ? static_cast<int>(-item.alarms[reminder].offsetSeconds / 60) : 0;
    return f;
}

RepeatEventFields RepeatFieldsOf(const StoredFields& f) {
    RepeatEventFields fields;
    fields.start = f.start;
    fields.end = f.end;
    fields.title = f.title;
    fields.description = f.description;
    fields.notify = f.notify;
    fields.advance = f.advance;
    return fields;
}

bool AtMidnight(const LocalDateTime& t) {
    return t.hour == 0 && t.minute == 0 && t.second == 0;
}

// Puts what the store holds into an item that carries what was kept: the kept value stays where
// the store still holds what it would make of it. exactTexts: the store keeps title and
// description whole (a series) rather than cut to the record's fields.
void ApplyStored(CalendarItem& item, const StoredFields& f, bool exactTexts) {
    const LocalDateTime start = LocalFromDateTime(f.start);
    const LocalDateTime end = LocalFromDateTime(f.end);
    // An all-day item stays all-day only while both ends still fall at midnight; a time edited
    // here makes it timed.
    if (item.allDay && !(AtMidnight(start) && AtMidnight(end))) item.allDay = false;
    item.start = start;
    item.end = end;
    if (exactTexts) {
        item.title = f.title;
        item.description = f.description;
    } else {
        // The record's title is a cut: while the kept title, cut the same way, still equals it,
        // the full kept title stays; a difference means an edit here, and the stored title wins.
        ShortText<kTitleBytes> keptTitle;
        keptTitle.assign(item.title);
        if (keptTitle.view() != f.title) item.title = f.title;
        // Descriptions compare in stored form, after the same limit and conversion, so a kept memo
        // that the field could not hold whole is not taken for an edit.
        if (StoredDescription(item.description).view() != StoredDescription(f.description).view())
            item.description = f.description;
    }
    item.done = f.done;
    const int reminder = ReminderAlarm(item);
    // Notify on: the reminder's offset follows Advance, or a new reminder is put first. Notify
    // off: only the reminder goes, and other alarms stay as they came.
    if (f.notify) {
        if (reminder >= 0) {
            CalendarAlarm& alarm = item.alarms[reminder];
            if (alarm.offsetSeconds != -60LL * f.advance) alarm.offsetSeconds = -60LL * f.advance;
        } else {
            CalendarAlarm alarm;
            alarm.offsetSeconds = -60LL * f.advance;
            item.alarms.insert(item.alarms.begin(), alarm);
        }
    } else if (reminder >= 0) {
        item.alarms.erase(item.alarms.begin() + reminder);
    }
}

// A plain event with a zone keeps the machine's wall-clock time of when it was put. While the
// record still holds those times (not edited here since), it shows the times that the kept
// item's zone gives on this machine now, so a change of the machine's zone moves it; a time
// edited here stays as the user set it.
void FollowKeptZone(StoredFields& f, const CalendarItem& keptAsPut, const CalendarItem& projected) {
    // Items without a zone name keep the stored times as they are.
    if (ZoneNameOf(keptAsPut).empty()) return;
    // DateTime counts days, so times are compared in whole seconds, which ignores floating-point
    // noise from the conversions.
    auto second = [](DateTime value) { return std::llround(value * 86400.0); };
    // If either end differs from what the kept item gave when it was put, the time was changed
    // here and stays.
    if (second(f.start) != second(DateTimeFromLocal(keptAsPut.start)) ||
        second(f.end) !=
            second(std::max(DateTimeFromLocal(keptAsPut.start), DateTimeFromLocal(keptAsPut.end))))
        return;
    f.start = DateTimeFromLocal(projected.start);
    f.end = std::max(f.start, DateTimeFromLocal(projected.end));
}

// An Id a reference line can carry: 1 to 12 bytes, no blank or control character. The program
// writes nothing else; a record another program wrote with a stranger Id is not listed.
bool IsPlainId(std::string_view id) {
    // The program's own Ids are two digits and a ten-byte day key, such as 0305-05-2024, exactly
    // 12 bytes.
    if (id.empty() || id.size() > 12) return false;
    for (unsigned char c : id)
        if (c <= ' ' || c == 0x7F) return false;
    return true;
}

// The date alone; the time of day is dropped.
DayNumber DayOfLocal(const LocalDateTime& t) {
    return static_cast<DayNumber>(EncodeDate(t.year, t.month, t.day));
}

}  // namespace

LocalDateTime LocalFromDateTime(DateTime value) {
    // Non-finite values give a fixed date rather than being decoded.
    if (!std::isfinite(value)) return {1899, 12, 30, 0, 0, 0};
    // Rounding to the nearest second first keeps a value a hair under 12:00:00 from decoding as
    // 11:59:59.
    const DateTime rounded = std::round(value * 86400.0) / 86400.0;
    const DateParts d = DecodeDate(rounded);
    const TimeParts t = DecodeTime(rounded);
    return {d.year, d.month, d.day, t.hour, t.minute, t.second};
}

DateTime DateTimeFromLocal(const LocalDateTime& t) {
    // An impossible date such as 2023-02-30 gives 0 rather than a rolled-over day.
    if (!IsValidDate(t.year, t.month, t.day)) return 0;
    return EncodeDate(t.year, t.month, t.day) + EncodeTime(t.hour, t.minute, t.second);
}

// The index path is appDir joined without a separator, so appDir must already end with one.
CalendarBridge::CalendarBridge(const std::string& appDir, DayStore& days, RepeatStore& repeats)
    : appDir_(appDir),
      days_(days),
      repeats_(repeats),
      index_(appDir + "interchange/calendar.agd") {}

namespace {

// A link of an earlier version's index text; false for a text this code did not write.
bool ReadLegacyLink(const std::string& text, CalendarLocation& at, std::vector<std::string>& kept) {
    std::size_t pos = 0;
    bool haveRef = false;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // 'ref day ' is 8 bytes, the day key the next 10 (bytes 8 to 17), a blank sits at 18 and
        // the Id runs from 19; size > 19 demands a nonempty Id. A second ref line of either kind
        // fails every branch but the last and rejects the text.
        if (line.starts_with("ref day ") && line.size() > 19 && line[18] == ' ' && !haveRef) {
            at.dayKey = line.substr(8, 10);
            at.id = line.substr(19);
            if (!IsDayKey(at.dayKey) || !IsPlainId(at.id)) return false;
            haveRef = true;
        } else if (line.starts_with("ref series ") && !haveRef) {
            const std::string number = line.substr(11);
            // At most six digits, so stoi cannot overflow.
            if (number.empty() || number.size() > 6 ||
                !std::all_of(number.begin(), number.end(), IsDigit))
                return false;
            at.series = true;
            at.seriesId = std::stoi(number);
            haveRef = true;
        } else if (line.starts_with("item ")) {
            std::string item;
            if (!UnescapeIndexValue(line.substr(5), item)) return false;
            kept.push_back(std::move(item));
        } else {
            return false;
        }
    }
    // Items without a ref line are not a link.
    return haveRef;
}

// Hashes the record's raw bytes, so a change to any stored field changes the fingerprint; each
// kept text is preceded by byte 1, so the texts [ab] and [a, b] hash differently.
std::string RecordFingerprint(const EventRecord& record, const std::vector<std::string>& kept) {
    uint64_t hash = kFnv1aSeed;
    HashInto(hash, std::string_view(reinterpret_cast<const char*>(&record), sizeof record));
    for (const std::string& text : kept) {
        HashInto(hash, "\x01");
        HashInto(hash, text);
    }
    return Hex64(hash);
}

std::string SeriesFingerprint(const RepeatingEvent& series, const std::vector<std::string>& kept) {
    uint64_t hash = kFnv1aSeed;
    // A series hashes through its written form, then its kept texts with the same separator.
    HashInto(hash, WriteSeriesRecord(series));
    for (const std::string& text : kept) {
        HashInto(hash, "\x01");
        HashInto(hash, text);
    }
    return Hex64(hash);
}

// The name under which the cache notes the repeat store's file stamp, beside the day keys.
const std::string kRepeatStamp = "repeat";

}  // namespace

std::vector<std::string> CalendarBridge::Load() {
    std::vector<std::string> problems;
    // Everything read under an earlier cache is dropped before the index is opened again.
    dayCache_.clear();
    seriesIdentities_.clear();
    index_.Forget();
    CalendarIndex::Kind kind = CalendarIndex::Kind::Missing;
    try {
        kind = index_.Open();
    } catch (const ArchiveInUseError&) {
        throw;
    } catch (const ArchiveError&) {
        // Only a cache: what cannot be opened is made again from the records.
        std::error_code ec;
        std::filesystem::remove(index_.Path(), ec);
        index_.Forget();
    }
    // A failed open leaves kind at Missing, so the cache is made again from the stores.
    switch (kind) {
        case CalendarIndex::Kind::Legacy:
            // Identities move into the records before the old-format index is replaced.
            Migrate();
            problems = Rebuild();
            break;
        case CalendarIndex::Kind::Missing:
            problems = Rebuild();
            break;
        case CalendarIndex::Kind::Current:
            break;
    }
    // Set even when problems were found; EnsureLoaded drops the list Load returns.
    loaded_ = true;
    return problems;
}

void CalendarBridge::EnsureLoaded() {
    if (!loaded_) Load();
}

void CalendarBridge::RebuildDamaged() {
    // What this object holds unwritten stays; the cache it had noted for it is not believed.
    for (auto& [dayKey, day] : dayCache_) day.trusted = false;
    // Trust and the changed-store search start again against the new cache.
    repeatTrusted_ = false;
    changedKnown_ = false;
    changedUids_.clear();
    std::error_code ec;
    std::filesystem::remove(index_.Path(), ec);
    index_.Forget();
    Rebuild();
}

template <typename Operation>
auto CalendarBridge::Guarded(Operation&& operation) {
    EnsureLoaded();
    try {
        // Retries only once: a second CalendarIndexDamaged propagates. The operation runs again
        // after a partial run, with unflushed day changes still in dayCache_.
        return operation();
    } catch (const CalendarIndexDamaged&) {
        RebuildDamaged();
        return operation();
    }
}

// The identities an earlier version kept in the index go into the records they name, each day
// in one change; the index is replaced only afterwards (Rebuild), so a run killed on the way
// starts over and writes the same.
void CalendarBridge::Migrate() {
    InterchangeIndex legacy(index_.Path());
    legacy.Load();
    std::map<std::string, std::vector<std::pair<std::string, Link>>> byDay;
    std::vector<std::pair<std::string, Link>> series;
    for (const auto& [uid, text] : legacy.Entries()) {
        Link link;
        // Links that cannot be read are dropped; their events get new UIDs when listed.
        if (!ReadLegacyLink(text, link.at, link.kept)) continue;
        if (link.at.series)
            series.emplace_back(uid, std::move(link));
        else
            byDay[link.at.dayKey].emplace_back(uid, std::move(link));
    }
    for (const auto& [dayKey, links] : byDay) {
        try {
            days_.LoadDay(dayKey, false, false);
            RecordIdentities identities = days_.LoadDayIdentities(dayKey);
            bool changed = false;
            for (const auto& [uid, link] : links) {
                const bool held =
                    std::any_of(days_.DayEvents.begin(), days_.DayEvents.end(),
                                [&](const EventRecord& r) { return r.Id.view() == link.at.id; });
                // An identity goes only to a record still present and never replaces one the
                // record has, so a second run after a kill adds nothing new.
                if (!held || identities.count(link.at.id)) continue;
                identities[link.at.id] = {uid, link.kept};
                changed = true;
            }
            // One save per day, carrying all of its identities.
            if (changed) days_.SaveDay(dayKey, identities);
        } catch (const ArchiveError&) {
            // A day that cannot be read keeps its events; their UIDs are new ones.
        }
    }
    repeats_.BeginBatch();
    for (const auto& [uid, link] : series) {
        RecordIdentity known;
        // The same rule for series: skipped when the series is gone or already has an identity.
        if (!repeats_.Find(link.at.seriesId) || repeats_.ReadIdentity(link.at.seriesId, known))
            continue;
        repeats_.SetIdentity(link.at.seriesId, {uid, link.kept});
    }
    repeats_.CommitBatch();
}

// A whole new cache from the stores, one day at a time.
std::vector<std::string> CalendarBridge::Rebuild() {
    std::vector<std::string> problems;
    std::map<std::string, CachedItem> items;
    std::map<std::string, FileStamp> stamps;
    for (const std::string& dayKey : days_.ListDays()) {
        // The stamp is taken before the day is read, so a write landing in between leaves the
        // noted stamp stale and the day is searched again.
        const FileStamp stamp = StampOf(days_.DayArchivePath(dayKey));
        RecordIdentities identities;
        try {
            days_.LoadDay(dayKey, false, false);
            identities = days_.LoadDayIdentities(dayKey);
        } catch (const ArchiveError& error) {
            problems.push_back(error.what());
            continue;  // no stamp: looked at again by the next listing
        }
        bool complete = true;
        for (const EventRecord& record : days_.DayEvents) {
            // Notes entries and Ids a reference cannot carry are not interchange events.
            if (record.IsNotesEntry() || !IsPlainId(record.Id.view())) continue;
            const auto identity = identities.find(record.Id.str());
            // A record without identity, or one repeating a UID already placed, leaves the day
            // unstamped, so ListStores reads it and gives the record a UID of its own.
            if (identity == identities.end() || items.count(identity->second.uid)) {
                complete = false;  // List gives it a UID
                continue;
            }
            CachedItem item;
            item.at.dayKey = dayKey;
            item.at.id = record.Id.str();
            item.fingerprint = RecordFingerprint(record, identity->second.kept);
            items[identity->second.uid] = std::move(item);
        }
        if (complete) stamps[dayKey] = stamp;
    }
    const FileStamp repeatStamp = StampOf(repeats_.Path());
    const std::size_t before = problems.size();
    // Problems reading the identities also leave the repeat store unstamped.
    const std::map<SeriesId, RecordIdentity> identities = repeats_.ReadIdentities(&problems);
    bool complete = problems.size() == before;
    for (const RepeatingEvent& series : repeats_.Series()) {
        const auto identity = identities.find(series.id);
        if (identity == identities.end() || items.count(identity->second.uid)) {
            complete = false;
            continue;
        }
        CachedItem item;
        item.at.series = true;
        item.at.seriesId = series.id;
        item.fingerprint = SeriesFingerprint(series, identity->second.kept);
        items[identity->second.uid] = std::move(item);
    }
    if (complete) stamps[kRepeatStamp] = repeatStamp;
    // The whole cache is replaced in one step, its stamps with it.
    index_.Replace(items, stamps);
    // Any earlier changed-store search belongs to the old cache.
    changedKnown_ = false;
    return problems;
}

std::string CalendarBridge::NewUid() {
    // Seeded once per process.
    static std::mt19937_64 generator{std::random_device{}()};
    for (;;) {
        // agendix- followed by 16 hex digits of a 64-bit draw, drawn again while the cache already
        // places that UID.
        std::string uid = "agendix-" + Hex64(generator());
        if (!index_.Find(uid)) return uid;
    }
}

bool CalendarBridge::StampMatches(const std::string& name, const std::string& path) {
    const std::optional<FileStamp> noted = index_.Stamp(name);
    // No stamp for a file that is not there either: nothing the cache has not seen.
    return noted ? *noted == StampOf(path) : StampOf(path).size < 0;
}

bool CalendarBridge::RepeatTrusted() {
    // Decided once per flush, and by RemoveLocal and PutItems before they write, so this object's
    // own writes are not taken for unseen changes.
    if (!repeatTrusted_) repeatTrusted_ = StampMatches(kRepeatStamp, repeats_.Path());
    return *repeatTrusted_;
}

CalendarBridge::CachedDay& CalendarBridge::Day(const std::string& dayKey) {
    auto found = dayCache_.find(dayKey);
    if (found != dayCache_.end()) return found->second;
    CachedDay day;
    // Trust is judged from the file before it is loaded or changed here. LoadDay may throw
    // ArchiveError, which leaves nothing cached.
    day.trusted = StampMatches(dayKey, days_.DayArchivePath(dayKey));
    days_.LoadDay(dayKey, false, false);
    // The day keeps its own copy because days_.DayEvents is overwritten by every load.
    day.events = days_.DayEvents;
    day.stored = days_.StoredEventCount;
    day.identities = days_.LoadDayIdentities(dayKey);
    return dayCache_.emplace(dayKey, std::move(day)).first->second;
}

const EventRecord* CalendarBridge::FindRecord(const std::string& dayKey, const std::string& id) {
    // The pointer returned points into the cached day's vector, so adding or removing events on
    // that day invalidates it.
    for (const EventRecord& record : Day(dayKey).events)
        if (record.Id.view() == id) return &record;
    return nullptr;
}

std::optional<RecordIdentity> CalendarBridge::SeriesIdentity(SeriesId id) {
    auto found = seriesIdentities_.find(id);
    // Absence is remembered too (nullopt), so each series is read at most once per flush.
    if (found == seriesIdentities_.end()) {
        RecordIdentity identity;
        std::optional<RecordIdentity> read;
        if (repeats_.ReadIdentity(id, identity)) read = std::move(identity);
        found = seriesIdentities_.emplace(id, std::move(read)).first;
    }
    return found->second;
}

// The link when the location holds the UID now.
std::optional<CalendarBridge::Link> CalendarBridge::Verify(const std::string& uid,
                                                           const CalendarLocation& at) {
    Link link;
    link.at = at;
    // A series location needs the series and an identity naming this UID.
    if (at.series) {
        if (!repeats_.Find(at.seriesId)) return std::nullopt;
        const std::optional<RecordIdentity> identity = SeriesIdentity(at.seriesId);
        if (!identity || identity->uid != uid) return std::nullopt;
        link.kept = identity->kept;
        return link;
    }
    // A day location needs the identity under that Id to name the UID and the record itself to be
    // present; Day may throw ArchiveError.
    CachedDay& day = Day(at.dayKey);
    const auto identity = day.identities.find(at.id);
    if (identity == day.identities.end() || identity->second.uid != uid ||
        !FindRecord(at.dayKey, at.id))
        return std::nullopt;
    link.kept = identity->second.kept;
    return link;
}

void CalendarBridge::ReadAllSeriesIdentities() {
    if (seriesAllRead_) return;
    // try_emplace keeps identities this object already holds, so its unwritten changes win over
    // the file's.
    for (auto& [id, identity] : repeats_.ReadIdentities(nullptr))
        seriesIdentities_.try_emplace(id, std::move(identity));
    // What the file does not hold is none; what this object changed stays as it is.
    for (const RepeatingEvent& series : repeats_.Series())
        seriesIdentities_.try_emplace(series.id, std::nullopt);
    seriesAllRead_ = true;
}

// A UID the cache does not place (or places wrongly) may still be in a store changed since the
// cache noted it: by another program, or by a run killed before the cache was written.
std::optional<CalendarBridge::Link> CalendarBridge::SearchChanged(const std::string& uid) {
    if (!changedKnown_) {
        // Once per flush: every identity of the changed archives, by UID.
        changedUids_.clear();
        const std::map<std::string, FileStamp> stamps = index_.Stamps();
        for (const std::string& dayKey : days_.ListDays()) {
            // Days whose noted stamp matches their file are what the cache already shows; all
            // others, days never noted included, are searched.
            const auto noted = stamps.find(dayKey);
            if (noted != stamps.end() && noted->second == StampOf(days_.DayArchivePath(dayKey)))
                continue;
            RecordIdentities read;
            const RecordIdentities* identities = &read;
            // A cached day's identities include this object's unwritten changes, so they are used
            // instead of the file.
            if (auto cached = dayCache_.find(dayKey); cached != dayCache_.end()) {
                identities = &cached->second.identities;
            } else {
                try {
                    read = days_.LoadDayIdentities(dayKey);
                } catch (const ArchiveError&) {
                    continue;  // its events show once it can be read
                }
            }
            // emplace keeps the first location found for a UID; Verify still checks it.
            for (const auto& [id, identity] : *identities)
                changedUids_.emplace(identity.uid, CalendarLocation{false, dayKey, id, -1});
        }
        // Series are searched only while the repeat file is not known to match the cache.
        if (!RepeatTrusted()) {
            ReadAllSeriesIdentities();
            for (const auto& [id, identity] : seriesIdentities_)
                if (identity)
                    changedUids_.emplace(identity->uid, CalendarLocation{true, {}, {}, id});
        }
        changedKnown_ = true;
    }
    const auto found = changedUids_.find(uid);
    if (found == changedUids_.end()) return std::nullopt;
    return Verify(uid, found->second);
}

std::optional<CalendarBridge::Link> CalendarBridge::Locate(const std::string& uid) {
    const std::optional<CachedItem> cached = index_.Find(uid);
    // A cached location is believed only once Verify confirms it still holds the UID.
    if (cached)
        if (std::optional<Link> link = Verify(uid, cached->at)) return link;
    std::optional<Link> found = SearchChanged(uid);
    // Found elsewhere: the cache is corrected. Found nowhere: a cached entry is erased, so the
    // next lookup does not verify it again.
    if (found)
        index_.Set(uid, {found->at, Fingerprint(*found)});
    else if (cached)
        index_.Erase(uid);  // a location that no longer holds it
    return found;
}

std::string CalendarBridge::Fingerprint(const Link& link) {
    if (link.at.series) {
        const RepeatingEvent* series = repeats_.Find(link.at.seriesId);
        // An empty fingerprint when the location holds nothing.
        return series ? SeriesFingerprint(*series, link.kept) : std::string();
    }
    const EventRecord* record = FindRecord(link.at.dayKey, link.at.id);
    return record ? RecordFingerprint(*record, link.kept) : std::string();
}

void CalendarBridge::Flush() {
    // The stores first, each record with its identity; then the cache, whose stamps tell which
    // of them it has seen: a run killed in between leaves them newer than noted, and they are
    // searched again.
    std::vector<std::pair<std::string, bool>> written;  // day, trusted
    for (auto& [dayKey, day] : dayCache_) {
        if (!day.dirty) continue;
        // A day emptied by removals deletes its archive instead of saving one with no events.
        if (day.events.empty()) {
            days_.DeleteDay(dayKey);
        } else {
            days_.DayEvents = day.events;
            // A full day throws; days written before it stay written and this flush stops there.
            if (days_.SaveDay(dayKey, day.identities) == kDayFull)
                throw ArchiveError(days_.DayArchivePath(dayKey) + ": " + Tr(kDayFullMessage));
        }
        day.dirty = false;
        written.emplace_back(dayKey, day.trusted);
    }
    // Only days whose file matched the cache when first read get a new stamp; another written day
    // may hold changes not yet seen, so it stays unstamped and is searched again.
    for (const auto& [dayKey, trusted] : written) {
        if (!trusted) continue;
        const FileStamp stamp = StampOf(days_.DayArchivePath(dayKey));
        // A deleted day has no file, so its noted stamp goes.
        if (stamp.size < 0)
            index_.EraseStamp(dayKey);
        else
            index_.SetStamp(dayKey, stamp);
    }
    // The repeat stamp moves only when this object wrote the file and had found it matching the
    // cache beforehand.
    if (repeatWritten_ && repeatTrusted_ && *repeatTrusted_)
        index_.SetStamp(kRepeatStamp, StampOf(repeats_.Path()));
    index_.Save();
    // All per-flush state goes: the next call reads the files afresh.
    dayCache_.clear();
    seriesIdentities_.clear();
    seriesAllRead_ = false;
    repeatTrusted_.reset();
    repeatWritten_ = false;
    changedKnown_ = false;
    changedUids_.clear();
}

void CalendarBridge::FlushUnlessBatch() {
    if (batchDepth_ == 0) Flush();
}

void CalendarBridge::BeginBatch() {
    // Only the outermost BeginBatch opens the repeat store's batch.
    if (batchDepth_++ == 0) repeats_.BeginBatch();
}

void CalendarBridge::CommitBatch() {
    // Only the matching outermost CommitBatch commits and flushes; one called with no batch open
    // still commits and flushes.
    if (batchDepth_ > 0 && --batchDepth_ > 0) return;
    repeats_.CommitBatch();
    Flush();
}

std::vector<CalendarBridge::Entry> CalendarBridge::List() {
    return Guarded([this] { return ListStores(); });
}

std::vector<CalendarBridge::Entry> CalendarBridge::ListStores() {
    // Stores the cache has seen as they are now give their entries from it; the others are read.
    const std::map<std::string, CachedItem> all = index_.All();
    const std::map<std::string, FileStamp> stamps = index_.Stamps();
    std::map<std::string, std::vector<std::string>> uidsOfDay;
    std::map<SeriesId, std::vector<std::string>> uidsOfSeries;
    for (const auto& [uid, item] : all) {
        if (item.at.series)
            uidsOfSeries[item.at.seriesId].push_back(uid);
        else
            uidsOfDay[item.at.dayKey].push_back(uid);
    }
    std::vector<Entry> entries;
    std::set<std::string> listed;
    // A UID is erased only if the cache still places it where it was when this listing began; one
    // re-placed during this pass is kept.
    auto stillAt = [&](const std::string& uid, const CalendarLocation& at) {
        const std::optional<CachedItem> now = index_.Find(uid);
        return now && now->at == at;
    };
    std::set<std::string> onDisk;
    for (const std::string& dayKey : days_.ListDays()) {
        onDisk.insert(dayKey);
        const FileStamp stamp = StampOf(days_.DayArchivePath(dayKey));
        const auto noted = stamps.find(dayKey);
        // A day noted as seen and not changed by this object lists from the cache without being
        // read.
        if (noted != stamps.end() && noted->second == stamp && !dayCache_.count(dayKey)) {
            for (const std::string& uid : uidsOfDay[dayKey])
                if (listed.insert(uid).second) entries.push_back({uid, all.at(uid).fingerprint});
            continue;
        }
        std::vector<EventRecord> events;
        RecordIdentities identities;
        // A day that cannot be read raises: leaving its events out would list them as deleted.
        if (auto cached = dayCache_.find(dayKey); cached != dayCache_.end()) {
            events = cached->second.events;
            identities = cached->second.identities;
        } else {
            days_.LoadDay(dayKey, false, false);
            events = days_.DayEvents;
            identities = days_.LoadDayIdentities(dayKey);
        }
        bool needsWrite = false;
        std::set<std::string> here;
        for (const EventRecord& record : events) {
            if (record.IsNotesEntry() || !IsPlainId(record.Id.view())) continue;
            const std::string id = record.Id.str();
            auto identity = identities.find(id);
            // A record made here, or a copy of another record's identity (a move cut short):
            // it is an event of its own.
            if (identity == identities.end() || listed.count(identity->second.uid)) {
                needsWrite = true;
                continue;
            }
            here.insert(identity->second.uid);
            listed.insert(identity->second.uid);
            CachedItem item;
            item.at.dayKey = dayKey;
            item.at.id = id;
            item.fingerprint = RecordFingerprint(record, identity->second.kept);
            index_.Set(identity->second.uid, item);
            entries.push_back({identity->second.uid, item.fingerprint});
        }
        // UIDs the cache placed on this day that it no longer holds are erased, unless already
        // re-placed elsewhere.
        for (const std::string& uid : uidsOfDay[dayKey])
            if (!here.count(uid) && stillAt(uid, all.at(uid).at)) index_.Erase(uid);
        if (needsWrite) {
            // The day has just been read in full, so it counts as seen; Flush writes the new
            // identities and then stamps it.
            CachedDay& day = Day(dayKey);
            day.trusted = true;
            for (const EventRecord& record : day.events) {
                if (record.IsNotesEntry() || !IsPlainId(record.Id.view())) continue;
                const std::string id = record.Id.str();
                auto identity = day.identities.find(id);
                // Records already listed from this day keep their UID; the rest (no identity, or a
                // duplicated one) get a new UID with no kept items.
                if (identity != day.identities.end() && here.count(identity->second.uid)) continue;
                const std::string uid = NewUid();
                day.identities[id] = {uid, {}};
                day.dirty = true;
                listed.insert(uid);
                CachedItem item;
                item.at.dayKey = dayKey;
                item.at.id = id;
                item.fingerprint = RecordFingerprint(record, {});
                index_.Set(uid, item);
                entries.push_back({uid, item.fingerprint});
            }
        } else if (auto cached = dayCache_.find(dayKey); cached != dayCache_.end()) {
            cached->second.trusted = true;
            // A dirty cached day is stamped by Flush, after it is written.
            if (!cached->second.dirty) index_.SetStamp(dayKey, stamp);
        } else {
            index_.SetStamp(dayKey, stamp);
        }
    }
    // Days gone from the folder take their UIDs with them.
    for (const auto& [dayKey, uids] : uidsOfDay) {
        if (onDisk.count(dayKey)) continue;
        for (const std::string& uid : uids)
            if (stillAt(uid, all.at(uid).at)) index_.Erase(uid);
    }
    // Stamps of vanished days go too, but never the repeat stamp.
    for (const auto& [name, stamp] : stamps)
        if (name != kRepeatStamp && !onDisk.count(name)) index_.EraseStamp(name);

    const bool repeatSeen = RepeatTrusted();
    // Unseen: every series identity is read once for the loop below.
    if (!repeatSeen) ReadAllSeriesIdentities();
    for (const RepeatingEvent& series : repeats_.Series()) {
        CalendarLocation at;
        at.series = true;
        at.seriesId = series.id;
        if (repeatSeen) {
            for (const std::string& uid : uidsOfSeries[series.id])
                if (listed.insert(uid).second) entries.push_back({uid, all.at(uid).fingerprint});
            continue;
        }
        std::optional<RecordIdentity> identity = SeriesIdentity(series.id);
        // A series without identity, or sharing a UID already listed, gets a new one written to
        // the repeat store.
        if (!identity || listed.count(identity->uid)) {
            identity = RecordIdentity{NewUid(), {}};
            repeats_.SetIdentity(series.id, *identity);
            seriesIdentities_[series.id] = identity;
            repeatWritten_ = true;
        }
        listed.insert(identity->uid);
        const std::string fingerprint = SeriesFingerprint(series, identity->kept);
        index_.Set(identity->uid, {at, fingerprint});
        entries.push_back({identity->uid, fingerprint});
    }
    if (!repeatSeen) {
        // Cache entries pointing at a series whose identity now names another UID are dropped.
        for (const auto& [id, uids] : uidsOfSeries)
            for (const std::string& uid : uids) {
                const std::optional<CachedItem> now = index_.Find(uid);
                if (now && now->at.series && now->at.seriesId == id &&
                    !(seriesIdentities_.count(id) && seriesIdentities_[id] &&
                      seriesIdentities_[id]->uid == uid))
                    index_.Erase(uid);
            }
        repeatTrusted_ = true;
        // If identities were written here, Flush notes the stamp after the write instead.
        if (!repeatWritten_) index_.SetStamp(kRepeatStamp, StampOf(repeats_.Path()));
    }
    FlushUnlessBatch();
    return entries;
}

std::vector<CalendarItem> CalendarBridge::Get(const std::string& uid) {
    return Guarded([&] { return GetItems(uid); });
}

std::vector<CalendarItem> CalendarBridge::GetItems(const std::string& uid) {
    const std::optional<Link> link = Locate(uid);
    if (!link) {
        FlushUnlessBatch();
        return {};
    }
    CalendarItem master;
    std::multimap<DayNumber, CalendarItem> keptOverrides;
    // Zones: the kept items' times as this machine's zone now sees them; a stored time that
    // still is what the item gave when it was put follows them (FollowKeptZone).
    CalendarItem keptAsPut;
    const RepeatingEvent* keptSeries = link->at.series ? repeats_.Find(link->at.seriesId) : nullptr;
    // The first kept text is the master; keptAsPut holds it before projection, so FollowKeptZone
    // can compare the stored times with what was put.
    for (std::size_t k = 0; k < link->kept.size(); ++k) {
        CalendarItem item;
        // Kept texts that cannot be read are skipped.
        if (!ReadKeptItem(link->kept[k], item)) continue;
        if (k == 0) keptAsPut = item;
        ProjectToMachineZone(item);
        if (k == 0)
            master = std::move(item);
        else if (item.recurrenceId)
            keptOverrides.emplace(
                keptSeries ? SeriesDayOf(*keptSeries, DateTimeFromLocal(*item.recurrenceId))
                           : DayOfLocal(*item.recurrenceId),
                std::move(item));
    }
    // The master takes the UID asked for and never a recurrence.
    master.uid = uid;
    master.recurrenceId.reset();
    master.recurrenceIdLine.clear();

    if (!link->at.series) {
        // Locate verified the record, so the pointer is not null.
        const EventRecord& record = *FindRecord(link->at.dayKey, link->at.id);
        StoredFields f;
        f.start = record.Start;
        f.end = std::max(record.Start, record.End);
        f.title = record.Title.str();
        f.description = RecordDescription(record);
        f.done = record.Done != 0;
        f.notify = record.Notify != 0;
        f.advance = record.Advance;
        FollowKeptZone(f, keptAsPut, master);
        ApplyStored(master, f, false);
        FlushUnlessBatch();
        // Changed occurrences of a rule that does not show go out as they came.
        std::vector<CalendarItem> items{master};
        for (auto& [day, item] : keptOverrides) items.push_back(std::move(item));
        for (CalendarItem& item : items) item.uid = uid;
        return items;
    }

    const RepeatingEvent& series = *repeats_.Find(link->at.seriesId);
    StoredFields f;
    f.start = series.fields.start;
    f.end = series.fields.end;
    f.title = series.fields.title;
    f.description = series.fields.description;
    // A series holds no done flag for the whole; the kept master's stands.
    f.done = master.done;
    f.notify = series.fields.notify;
    f.advance = series.fields.advance;
    ApplyStored(master, f, true);

    const TimeZone* zone = SeriesZone(series);
    const RRuleReading kept = FromRRule(master.rrule, SeriesZoneStart(series), zone);
    // The kept RRULE text stays only when it reads back as the stored rule, so an unchanged rule
    // keeps its own wording; otherwise it is written anew, with UNTIL as a date for all-day items,
    // in UTC for zoned ones and as local time otherwise.
    if (master.rrule.empty() || kept.status != RRuleStatus::Read || !(kept.rule == series.rule)) {
        const UntilForm form = master.allDay          ? UntilForm::Date
                               : !master.tzid.empty() ? UntilForm::Utc
                                                      : UntilForm::LocalTime;
        master.rrule = ToRRule(series.rule, form, zone);
    }
    std::vector<DayNumber> keptDeleted;
    // Kept EXDATEs are reduced to sorted unique series days; when they name the same days as the
    // store, their text stays.
    for (const LocalDateTime& t : master.exdates)
        keptDeleted.push_back(SeriesDayOf(series, DateTimeFromLocal(t)));
    std::sort(keptDeleted.begin(), keptDeleted.end());
    keptDeleted.erase(std::unique(keptDeleted.begin(), keptDeleted.end()), keptDeleted.end());
    if (keptDeleted != series.deleted) {
        // Otherwise they are made again from the store, one per deleted day at that occurrence's
        // start.
        master.exdates.clear();
        master.exdateLines.clear();
        for (DayNumber day : series.deleted)
            master.exdates.push_back(LocalFromDateTime(OccurrenceStart(series, day)));
    }

    std::vector<CalendarItem> items{master};
    for (const OccurrenceOverride& change : series.overrides) {
        CalendarItem item;
        // Of two kept changes on one day the store holds the last.
        auto [from, to] = keptOverrides.equal_range(change.original);
        // The last kept change on the day is taken and removed, so it is not sent a second time
        // below.
        if (from != to) {
            auto last = std::prev(to);
            item = std::move(last->second);
            keptOverrides.erase(last);
        } else {
            // A change made here gets a new item with the master's day form and zone, and its
            // recurrence at the original occurrence's start.
            item.allDay = master.allDay;
            item.tzid = master.tzid;
            item.timezoneDefinition = master.timezoneDefinition;
            item.recurrenceId = LocalFromDateTime(OccurrenceStart(series, change.original));
        }
        item.uid = uid;
        StoredFields o;
        o.start = change.fields.start;
        o.end = change.fields.end;
        o.title = change.fields.title;
        o.description = change.fields.description;
        o.done = change.done;
        o.notify = change.fields.notify;
        o.advance = change.fields.advance;
        ApplyStored(item, o, true);
        items.push_back(std::move(item));
    }
    // The changes the store does not hold (off the rule's days, or a second one on a day) go out
    // as they came, unless their day was deleted here.
    for (auto& [day, item] : keptOverrides) {
        // binary_search needs series.deleted in ascending order.
        if (std::binary_search(series.deleted.begin(), series.deleted.end(), day)) continue;
        item.uid = uid;
        items.push_back(std::move(item));
    }
    FlushUnlessBatch();
    return items;
}

// The record goes with its identity, so that no later record of its Id or number takes it.
void CalendarBridge::RemoveLocal(const Link& link) {
    if (link.at.series) {
        // Trust is settled before the removal changes the repeat file.
        RepeatTrusted();
        repeats_.Remove(link.at.seriesId);
        // The identity is remembered as gone, so searches in this flush do not find it.
        seriesIdentities_[link.at.seriesId].reset();
        repeatWritten_ = true;
        return;
    }
    CachedDay& day = Day(link.at.dayKey);
    const auto before = day.events.size();
    std::erase_if(day.events, [&](const EventRecord& r) { return r.Id.view() == link.at.id; });
    day.identities.erase(link.at.id);
    // The day is written only if a record was removed.
    if (day.events.size() != before) day.dirty = true;
}

PutOutcome CalendarBridge::Put(const std::vector<CalendarItem>& itemsOfOneUid) {
    try {
        return Guarded([&] {
            PutOutcome outcome = PutItems(itemsOfOneUid);
            FlushUnlessBatch();
            return outcome;
        });
    } catch (const ArchiveError& error) {
        // Outside a batch, what was read before the failure is dropped, unwritten day changes with
        // it, so the next call reads the files again; inside one, it stays for the other puts.
        if (batchDepth_ == 0) {
            dayCache_.clear();
            seriesIdentities_.clear();
            index_.Forget();
        }
        // A file error skips this UID rather than propagating.
        return {PutStatus::Skipped,
                std::string("a file could not be read or written: ") + error.what()};
    }
}

PutOutcome CalendarBridge::PutItems(const std::vector<CalendarItem>& items) {
    // Exactly one item without a recurrence is required, and all items must share its nonempty
    // UID.
    if (items.empty()) return {PutStatus::Skipped, "no event was given"};
    const std::string& uid = items[0].uid;
    if (uid.empty()) return {PutStatus::Skipped, "the event has no UID"};
    const CalendarItem* master = nullptr;
    std::vector<const CalendarItem*> overrides;
    for (const CalendarItem& item : items) {
        if (item.uid != uid) return {PutStatus::Skipped, "the items do not share one UID"};
        if (item.recurrenceId) {
            overrides.push_back(&item);
        } else if (master) {
            return {PutStatus::Skipped, "the UID " + uid + " is given to two events"};
        } else {
            master = &item;
        }
    }
    if (!master)
        return {PutStatus::Skipped,
                "only changed occurrences of the event " + uid + " were given, not the event"};
    // Overrides are kept in recurrence order, so items given in another order, with distinct
    // recurrences, give the same kept texts and compare as Unchanged.
    std::stable_sort(overrides.begin(), overrides.end(),
                     [](const CalendarItem* a, const CalendarItem* b) {
                         return *a->recurrenceId < *b->recurrenceId;
                     });
    Link link;
    link.kept.push_back(WriteKeptItem(*master));
    for (const CalendarItem* item : overrides) link.kept.push_back(WriteKeptItem(*item));

    const std::optional<Link> existing = Locate(uid);
    const bool existed = existing.has_value();
    // Only the kept texts are compared: the same items as last put leave the stores alone, even
    // where the record was edited here since.
    if (existed && existing->kept == link.kept) return {PutStatus::Unchanged, {}};

    const StoredFields f = FieldsOf(*master);
    std::string note;
    // Notes are joined with a semicolon and returned with the outcome.
    auto addNote = [&note](const std::string& text) { note += note.empty() ? text : "; " + text; };
    RepeatRule rule;
    bool repeats = false;
    // A timed series with a zone repeats in that zone: its rule's days are days there.
    RepeatingEvent zoned;
    zoned.zone = ZoneNameOf(*master);
    if (!zoned.zone.empty()) zoned.zoneDefinition = master->timezoneDefinition;
    const TimeZone* zone = SeriesZone(zoned);
    // A zone that SeriesZone cannot resolve is dropped, and the series then repeats in machine
    // time.
    if (!zone) {
        zoned.zone.clear();
        zoned.zoneDefinition.clear();
    }
    zoned.fields.start = f.start;
    // zoneStart is the start as a wall time in the series zone; the rule's days are counted there.
    zoned.zoneStart = zone ? ConvertWallTime(f.start, TimeZone::Machine(), *zone) : f.start;
    if (!master->rrule.empty()) {
        const RRuleReading reading = FromRRule(master->rrule, zoned.zoneStart, zone);
        std::string problem =
            reading.status == RRuleStatus::Read ? CheckRule(reading.rule) : reading.reason;
        // A rule that reads but never repeats is kept for export, like one that cannot be read.
        if (problem.empty() && reading.rule.frequency == RepeatFrequency::None)
            problem = "it does not repeat";
        if (problem.empty()) {
            repeats = true;
            rule = reading.rule;
        } else {
            addNote("its repeat rule is kept for export but only its first occurrence shows (" +
                    problem + ")");
        }
    }
    if (!master->rdates.empty())
        addNote("its extra dates (RDATE) are kept for export but do not show");

    if (!repeats) {
        if (!overrides.empty()) addNote("its changed occurrences are kept for export only");
        const std::string dayKey = DayKey(f.start);
        EventRecord record;
        record.Start = f.start;
        record.End = f.end;
        record.Title.assign(f.title);
        record.Description = StoredDescription(f.description);
        record.Done = f.done ? 1 : 0;
        record.Notify = f.notify ? 1 : 0;
        record.Advance = static_cast<uint16_t>(f.advance);
        CachedDay& day = Day(dayKey);
        EventRecord* inPlace = nullptr;
        // The record changes in place only while it stays on the same day; a new day means a new
        // Id.
        if (existed && !existing->at.series && existing->at.dayKey == dayKey)
            for (EventRecord& known : day.events)
                if (known.Id.view() == existing->at.id) inPlace = &known;
        if (inPlace) {
            record.Id = inPlace->Id;
            *inPlace = record;
        } else {
            // The day counts as full when either the cached events or the stored count reaches
            // kMaxDayEvents.
            if (day.events.size() >= static_cast<std::size_t>(kMaxDayEvents) ||
                day.stored >= kMaxDayEvents)
                return {PutStatus::Skipped, "the day " + dayKey + " already holds " +
                                                std::to_string(kMaxDayEvents) + " events"};
            // Ids begin with two digits, and the lowest number from 1 not taken on the day is
            // used: with 01 and 02 taken on 05-05-2024, the new Id is 0305-05-2024.
            std::array<bool, 100> taken{};
            for (const EventRecord& known : day.events) {
                const std::string_view id = known.Id.view();
                if (id.size() >= 2 && IsDigit(id[0]) && IsDigit(id[1]))
                    taken[(id[0] - '0') * 10 + (id[1] - '0')] = true;
            }
            int number = 1;
            while (taken[number]) ++number;
            record.Id.assign(TwoDigits(number) + dayKey);
            day.events.push_back(record);
            // The old location is removed only after the new record is in place.
            if (existed) RemoveLocal(*existing);
        }
        day.dirty = true;
        // The identity carries the UID and kept texts under the record's Id.
        day.identities[record.Id.str()] = {uid, link.kept};
        link.at.dayKey = dayKey;
        link.at.id = record.Id.str();
    } else {
        RepeatingEvent series;
        series.fields = RepeatFieldsOf(f);
        series.rule = rule;
        series.zone = zoned.zone;
        series.zoneDefinition = zoned.zoneDefinition;
        series.zoneStart = zoned.zoneStart;
        // Each EXDATE becomes the series day it deletes.
        for (const LocalDateTime& t : master->exdates)
            series.deleted.push_back(SeriesDayOf(series, DateTimeFromLocal(t)));
        // rule.start is the day of zoneStart, so IsOccurrence checks an override's day against
        // occurrences counted from there.
        rule.start = DayNumberOf(zoned.zoneStart);
        for (const CalendarItem* item : overrides) {
            const DayNumber original = SeriesDayOf(series, DateTimeFromLocal(*item->recurrenceId));
            if (!IsOccurrence(rule, original)) {
                addNote("the changed occurrence of " + DayKey(static_cast<DateTime>(original)) +
                        " is not an occurrence of the rule and is kept for export only");
                continue;
            }
            OccurrenceOverride change;
            change.original = original;
            const StoredFields o = FieldsOf(*item);
            change.fields = RepeatFieldsOf(o);
            change.done = o.done;
            series.overrides.push_back(std::move(change));
        }
        std::string problem;
        const RecordIdentity identity{uid, link.kept};
        // Trust is settled before the repeat file is written.
        RepeatTrusted();
        if (existed && existing->at.series) {
            series.id = existing->at.seriesId;
            if (!repeats_.Update(series, problem, &identity)) return {PutStatus::Skipped, problem};
        } else {
            // Add returns a negative id on failure, with problem set.
            series.id = repeats_.Add(series, problem, &identity);
            if (series.id < 0) return {PutStatus::Skipped, problem};
            // A UID that was a plain event loses its record only after the series exists.
            if (existed) RemoveLocal(*existing);
        }
        seriesIdentities_[series.id] = identity;
        repeatWritten_ = true;
        link.at.series = true;
        link.at.seriesId = series.id;
    }
    // The fingerprint comes from the location just written, as this object now holds it.
    index_.Set(uid, {link.at, Fingerprint(link)});
    return {existed ? PutStatus::Updated : PutStatus::Added, note};
}

bool CalendarBridge::Remove(const std::string& uid) {
    return Guarded([&] {
        const std::optional<Link> link = Locate(uid);
        // An unknown UID returns false and changes nothing but the flush.
        if (link) {
            RemoveLocal(*link);
            index_.Erase(uid);
        }
        FlushUnlessBatch();
        return link.has_value();
    });
}

}  // namespace agendix
