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
#include "core/interchange/ICalendarZones.h"
#include "core/interchange/KeptItems.h"
#include "core/platform/TimeZone.h"
#include "core/util/Fnv1a.h"
#include "core/util/Utf8Cut.h"

// The index text of one UID, lines ended by LF:
//
//   ref day 05-05-2024 0305-05-2024     a plain event: its day and its record's Id
//   ref series 17                       a repeating event: its series id
//   item <escaped KeptItems text>       the items as last put, master first; none for an event
//                                       made here

namespace agendix {

namespace {

constexpr std::size_t kTitleBytes = 40;

std::string Hex64(uint64_t value) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int k = 15; k >= 0; --k, value >>= 4) text[k] = kHex[value & 15];
    return text;
}

void HashInto(uint64_t& hash, std::string_view bytes) {
    hash = Fnv1a(bytes, hash);
}

std::string TwoDigits(int number) {
    return std::string{static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10)};
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The record's description as the editor's memo holds it.
std::string RecordDescription(const EventRecord& record) {
    std::string_view stored = record.Description.view();
    stored = stored.substr(0, stored.find('\0'));
    while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
    return StoredTextToNote(stored);
}

// The description field a memo text would give.
FixedText<kDescriptionSize> StoredDescription(const std::string& note) {
    FixedText<kDescriptionSize> field;
    field.assign(NoteToStoredText(LimitNoteText(note, kDescriptionSize)));
    return field;
}

// The alarm that is the reminder: relative to the start, not after it, whole minutes that the
// record's Advance can hold. -1 when there is none.
int ReminderAlarm(const CalendarItem& item) {
    for (std::size_t k = 0; k < item.alarms.size(); ++k) {
        const CalendarAlarm& alarm = item.alarms[k];
        if (alarm.absolute || alarm.relativeToEnd || alarm.offsetSeconds > 0 ||
            alarm.offsetSeconds % 60 != 0 || -alarm.offsetSeconds / 60 > 65535)
            continue;
        return static_cast<int>(k);
    }
    return -1;
}

struct StoredFields {
    DateTime start = 0, end = 0;
    std::string title, description;
    bool done = false, notify = false;
    int advance = 0;
};

StoredFields FieldsOf(const CalendarItem& item) {
    StoredFields f;
    f.start = DateTimeFromLocal(item.start);
    f.end = std::max(f.start, DateTimeFromLocal(item.end));
    f.title = item.title;
    f.description = item.description;
    f.done = item.done;
    const int reminder = ReminderAlarm(item);
    f.notify = reminder >= 0;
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
    if (item.allDay && !(AtMidnight(start) && AtMidnight(end))) item.allDay = false;
    item.start = start;
    item.end = end;
    if (exactTexts) {
        item.title = f.title;
        item.description = f.description;
    } else {
        ShortText<kTitleBytes> keptTitle;
        keptTitle.assign(item.title);
        if (keptTitle.view() != f.title) item.title = f.title;
        if (StoredDescription(item.description).view() != StoredDescription(f.description).view())
            item.description = f.description;
    }
    item.done = f.done;
    const int reminder = ReminderAlarm(item);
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
    if (ZoneNameOf(keptAsPut).empty()) return;
    auto second = [](DateTime value) { return std::llround(value * 86400.0); };
    if (second(f.start) != second(DateTimeFromLocal(keptAsPut.start)) ||
        second(f.end) !=
            second(std::max(DateTimeFromLocal(keptAsPut.start), DateTimeFromLocal(keptAsPut.end))))
        return;
    f.start = DateTimeFromLocal(projected.start);
    f.end = std::max(f.start, DateTimeFromLocal(projected.end));
}

std::string IndexText(const std::string& kind, const std::vector<std::string>& kept) {
    std::string text = "ref " + kind + "\n";
    for (const std::string& item : kept) text += "item " + EscapeIndexValue(item) + "\n";
    return text;
}

// An Id a reference line can carry: 1 to 12 bytes, no blank or control character. The program
// writes nothing else; a record another program wrote with a stranger Id is not listed.
bool IsPlainId(std::string_view id) {
    if (id.empty() || id.size() > 12) return false;
    for (unsigned char c : id)
        if (c <= ' ' || c == 0x7F) return false;
    return true;
}

bool IsDayFileName(const std::string& name) {
    return name.size() == 14 && name.ends_with(".day") && IsDayKey(name.substr(0, 10)) &&
           name[2] == '-' && name[5] == '-';
}

DayNumber DayOfLocal(const LocalDateTime& t) {
    return static_cast<DayNumber>(EncodeDate(t.year, t.month, t.day));
}

}  // namespace

LocalDateTime LocalFromDateTime(DateTime value) {
    if (!std::isfinite(value)) return {1899, 12, 30, 0, 0, 0};
    const DateTime rounded = std::round(value * 86400.0) / 86400.0;
    const DateParts d = DecodeDate(rounded);
    const TimeParts t = DecodeTime(rounded);
    return {d.year, d.month, d.day, t.hour, t.minute, t.second};
}

DateTime DateTimeFromLocal(const LocalDateTime& t) {
    if (!IsValidDate(t.year, t.month, t.day)) return 0;
    return EncodeDate(t.year, t.month, t.day) + EncodeTime(t.hour, t.minute, t.second);
}

CalendarBridge::CalendarBridge(const std::string& appDir, DayStore& days, RepeatStore& repeats)
    : appDir_(appDir),
      days_(days),
      repeats_(repeats),
      index_(appDir + "interchange/calendar.agd") {}

std::vector<std::string> CalendarBridge::Load() {
    std::vector<std::string> problems = index_.Load();
    uidOfRef_.clear();
    for (const auto& [uid, text] : index_.Entries()) {
        const std::optional<Link> link = FindLink(uid);
        if (!link) continue;
        uidOfRef_[link->series ? "s" + std::to_string(link->seriesId)
                               : "d" + link->dayKey + "/" + link->dayId] = uid;
    }
    loaded_ = true;
    return problems;
}

void CalendarBridge::EnsureLoaded() {
    if (!loaded_) Load();
}

std::optional<CalendarBridge::Link> CalendarBridge::FindLink(const std::string& uid) const {
    const std::string* text = index_.Find(uid);
    if (!text) return std::nullopt;
    Link link;
    std::size_t at = 0;
    bool haveRef = false;
    while (at < text->size()) {
        std::size_t end = text->find('\n', at);
        if (end == std::string::npos) end = text->size();
        const std::string line = text->substr(at, end - at);
        at = end + 1;
        if (line.starts_with("ref day ") && line.size() > 19 && line[18] == ' ' && !haveRef) {
            link.dayKey = line.substr(8, 10);
            link.dayId = line.substr(19);
            if (!IsDayKey(link.dayKey) || !IsPlainId(link.dayId)) return std::nullopt;
            haveRef = true;
        } else if (line.starts_with("ref series ") && !haveRef) {
            const std::string number = line.substr(11);
            if (number.empty() || number.size() > 6 ||
                !std::all_of(number.begin(), number.end(), IsDigit))
                return std::nullopt;
            link.series = true;
            link.seriesId = std::stoi(number);
            haveRef = true;
        } else if (line.starts_with("item ")) {
            std::string item;
            if (!UnescapeIndexValue(line.substr(5), item)) return std::nullopt;
            link.kept.push_back(std::move(item));
        } else {
            return std::nullopt;
        }
    }
    if (!haveRef) return std::nullopt;
    return link;
}

void CalendarBridge::SetLink(const std::string& uid, const Link& link) {
    if (const std::optional<Link> old = FindLink(uid))
        uidOfRef_.erase(old->series ? "s" + std::to_string(old->seriesId)
                                    : "d" + old->dayKey + "/" + old->dayId);
    const std::string kind = link.series ? "series " + std::to_string(link.seriesId)
                                         : "day " + link.dayKey + " " + link.dayId;
    index_.Set(uid, IndexText(kind, link.kept));
    uidOfRef_[link.series ? "s" + std::to_string(link.seriesId)
                          : "d" + link.dayKey + "/" + link.dayId] = uid;
}

std::string CalendarBridge::NewUid() {
    static std::mt19937_64 generator{std::random_device{}()};
    for (;;) {
        std::string uid = "agendix-" + Hex64(generator());
        if (!index_.Find(uid)) return uid;
    }
}

CalendarBridge::CachedDay& CalendarBridge::Day(const std::string& dayKey) {
    auto found = dayCache_.find(dayKey);
    if (found != dayCache_.end()) return found->second;
    days_.LoadDay(dayKey, false, false);
    CachedDay day;
    day.events = days_.DayEvents;
    day.stored = days_.StoredEventCount;
    return dayCache_.emplace(dayKey, std::move(day)).first->second;
}

const EventRecord* CalendarBridge::FindRecord(const std::string& dayKeyAndId) {
    const std::string dayKey = dayKeyAndId.substr(0, 10);
    const std::string id = dayKeyAndId.substr(11);
    for (const EventRecord& record : Day(dayKey).events)
        if (record.Id.view() == id) return &record;
    return nullptr;
}

bool CalendarBridge::LocalExists(const Link& link) {
    if (link.series) return repeats_.Find(link.seriesId) != nullptr;
    return FindRecord(link.dayKey + " " + link.dayId) != nullptr;
}

std::string CalendarBridge::Fingerprint(const Link& link) {
    uint64_t hash = kFnv1aSeed;
    if (link.series) {
        if (const RepeatingEvent* series = repeats_.Find(link.seriesId))
            HashInto(hash, WriteSeriesRecord(*series));
    } else if (const EventRecord* record = FindRecord(link.dayKey + " " + link.dayId)) {
        HashInto(hash, std::string_view(reinterpret_cast<const char*>(record), sizeof *record));
    }
    for (const std::string& kept : link.kept) {
        HashInto(hash, "\x01");
        HashInto(hash, kept);
    }
    return Hex64(hash);
}

void CalendarBridge::Flush() {
    for (auto& [dayKey, day] : dayCache_) {
        if (!day.dirty) continue;
        if (day.events.empty()) {
            days_.DeleteDayEvents("xx" + dayKey);
        } else {
            days_.DayEvents = day.events;
            if (days_.SaveDayEvents(dayKey) == kDayFull)
                throw ArchiveError(days_.DayArchivePath(dayKey) + ": " + Tr(kDayFullMessage));
        }
        day.dirty = false;
    }
    dayCache_.clear();
    index_.Save();
}

void CalendarBridge::FlushUnlessBatch() {
    if (batchDepth_ == 0) Flush();
}

void CalendarBridge::BeginBatch() {
    if (batchDepth_++ == 0) repeats_.BeginBatch();
}

void CalendarBridge::CommitBatch() {
    if (batchDepth_ > 0 && --batchDepth_ > 0) return;
    // The stores first, the index last: a crash between them loses no event.
    repeats_.CommitBatch();
    Flush();
}

std::vector<CalendarBridge::Entry> CalendarBridge::List() {
    EnsureLoaded();
    std::vector<Entry> entries;
    std::set<std::string> listed;
    std::error_code ec;
    std::vector<std::string> dayKeys;
    for (const auto& file : std::filesystem::directory_iterator(days_.DayDir(), ec)) {
        const std::string name = file.path().filename().string();
        if (IsDayFileName(name)) dayKeys.push_back(name.substr(0, 10));
    }
    std::sort(dayKeys.begin(), dayKeys.end());
    for (const std::string& dayKey : dayKeys) {
        std::vector<std::string> ids;
        try {
            for (const EventRecord& record : Day(dayKey).events)
                if (!record.IsNotesEntry() && IsPlainId(record.Id.view()))
                    ids.push_back(record.Id.str());
        } catch (const ArchiveError&) {
            continue;  // a day that cannot be read now is listed once it can
        }
        for (const std::string& id : ids) {
            const std::string ref = "d" + dayKey + "/" + id;
            std::string uid;
            if (auto found = uidOfRef_.find(ref); found != uidOfRef_.end()) {
                uid = found->second;
            } else {
                uid = NewUid();
                Link link;
                link.dayKey = dayKey;
                link.dayId = id;
                SetLink(uid, link);
            }
            if (!listed.insert(uid).second) continue;
            if (const std::optional<Link> link = FindLink(uid))
                entries.push_back({uid, Fingerprint(*link)});
        }
    }
    for (const RepeatingEvent& series : repeats_.Series()) {
        const std::string ref = "s" + std::to_string(series.id);
        std::string uid;
        if (auto found = uidOfRef_.find(ref); found != uidOfRef_.end()) {
            uid = found->second;
        } else {
            uid = NewUid();
            Link link;
            link.series = true;
            link.seriesId = series.id;
            SetLink(uid, link);
        }
        if (!listed.insert(uid).second) continue;
        if (const std::optional<Link> link = FindLink(uid))
            entries.push_back({uid, Fingerprint(*link)});
    }
    FlushUnlessBatch();
    return entries;
}

std::vector<CalendarItem> CalendarBridge::Get(const std::string& uid) {
    EnsureLoaded();
    const std::optional<Link> link = FindLink(uid);
    if (!link || !LocalExists(*link)) return {};
    CalendarItem master;
    std::map<DayNumber, CalendarItem> keptOverrides;
    // Zones: the kept items' times as this machine's zone now sees them; a stored time that
    // still is what the item gave when it was put follows them (FollowKeptZone).
    CalendarItem keptAsPut;
    const RepeatingEvent* keptSeries = link->series ? repeats_.Find(link->seriesId) : nullptr;
    for (std::size_t k = 0; k < link->kept.size(); ++k) {
        CalendarItem item;
        if (!ReadKeptItem(link->kept[k], item)) continue;
        if (k == 0) keptAsPut = item;
        ProjectToMachineZone(item);
        if (k == 0)
            master = std::move(item);
        else if (item.recurrenceId)
            keptOverrides[keptSeries
                              ? SeriesDayOf(*keptSeries, DateTimeFromLocal(*item.recurrenceId))
                              : DayOfLocal(*item.recurrenceId)] = std::move(item);
    }
    master.uid = uid;
    master.recurrenceId.reset();
    master.recurrenceIdLine.clear();

    if (!link->series) {
        const EventRecord& record = *FindRecord(link->dayKey + " " + link->dayId);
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
        return {master};
    }

    const RepeatingEvent& series = *repeats_.Find(link->seriesId);
    StoredFields f;
    f.start = series.fields.start;
    f.end = series.fields.end;
    f.title = series.fields.title;
    f.description = series.fields.description;
    f.done = master.done;
    f.notify = series.fields.notify;
    f.advance = series.fields.advance;
    ApplyStored(master, f, true);

    const TimeZone* zone = SeriesZone(series);
    const RRuleReading kept = FromRRule(master.rrule, SeriesZoneStart(series), zone);
    if (master.rrule.empty() || kept.status != RRuleStatus::Read || !(kept.rule == series.rule)) {
        const UntilForm form = master.allDay          ? UntilForm::Date
                               : !master.tzid.empty() ? UntilForm::Utc
                                                      : UntilForm::LocalTime;
        master.rrule = ToRRule(series.rule, form, zone);
    }
    std::vector<DayNumber> keptDeleted;
    for (const LocalDateTime& t : master.exdates)
        keptDeleted.push_back(SeriesDayOf(series, DateTimeFromLocal(t)));
    std::sort(keptDeleted.begin(), keptDeleted.end());
    keptDeleted.erase(std::unique(keptDeleted.begin(), keptDeleted.end()), keptDeleted.end());
    if (keptDeleted != series.deleted) {
        master.exdates.clear();
        master.exdateLines.clear();
        for (DayNumber day : series.deleted)
            master.exdates.push_back(LocalFromDateTime(OccurrenceStart(series, day)));
    }

    std::vector<CalendarItem> items{master};
    for (const OccurrenceOverride& change : series.overrides) {
        CalendarItem item;
        if (auto found = keptOverrides.find(change.original); found != keptOverrides.end()) {
            item = found->second;
        } else {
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
    FlushUnlessBatch();
    return items;
}

void CalendarBridge::RemoveLocal(const Link& link) {
    if (link.series) {
        repeats_.Remove(link.seriesId);
        return;
    }
    CachedDay& day = Day(link.dayKey);
    const auto before = day.events.size();
    std::erase_if(day.events, [&](const EventRecord& r) { return r.Id.view() == link.dayId; });
    if (day.events.size() != before) day.dirty = true;
}

PutOutcome CalendarBridge::Put(const std::vector<CalendarItem>& itemsOfOneUid) {
    try {
        EnsureLoaded();
        PutOutcome outcome = PutItems(itemsOfOneUid);
        FlushUnlessBatch();
        return outcome;
    } catch (const ArchiveError& error) {
        if (batchDepth_ == 0) dayCache_.clear();
        return {PutStatus::Skipped,
                std::string("a file could not be read or written: ") + error.what()};
    }
}

PutOutcome CalendarBridge::PutItems(const std::vector<CalendarItem>& items) {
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
    std::stable_sort(overrides.begin(), overrides.end(),
                     [](const CalendarItem* a, const CalendarItem* b) {
                         return *a->recurrenceId < *b->recurrenceId;
                     });
    Link link;
    link.kept.push_back(WriteKeptItem(*master));
    for (const CalendarItem* item : overrides) link.kept.push_back(WriteKeptItem(*item));

    const std::optional<Link> existing = FindLink(uid);
    const bool existed = existing && LocalExists(*existing);
    if (existed && existing->kept == link.kept) return {PutStatus::Unchanged, {}};

    const StoredFields f = FieldsOf(*master);
    std::string note;
    auto addNote = [&note](const std::string& text) { note += note.empty() ? text : "; " + text; };
    RepeatRule rule;
    bool repeats = false;
    // A timed series with a zone repeats in that zone: its rule's days are days there.
    RepeatingEvent zoned;
    zoned.zone = ZoneNameOf(*master);
    if (!zoned.zone.empty()) zoned.zoneDefinition = master->timezoneDefinition;
    const TimeZone* zone = SeriesZone(zoned);
    if (!zone) {
        zoned.zone.clear();
        zoned.zoneDefinition.clear();
    }
    zoned.fields.start = f.start;
    zoned.zoneStart = zone ? ConvertWallTime(f.start, TimeZone::Machine(), *zone) : f.start;
    if (!master->rrule.empty()) {
        const RRuleReading reading = FromRRule(master->rrule, zoned.zoneStart, zone);
        std::string problem =
            reading.status == RRuleStatus::Read ? CheckRule(reading.rule) : reading.reason;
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
        if (existed && !existing->series && existing->dayKey == dayKey)
            for (EventRecord& known : day.events)
                if (known.Id.view() == existing->dayId) inPlace = &known;
        if (inPlace) {
            record.Id = inPlace->Id;
            *inPlace = record;
        } else {
            if (day.events.size() >= static_cast<std::size_t>(kMaxDayEvents) ||
                day.stored >= kMaxDayEvents)
                return {PutStatus::Skipped, "the day " + dayKey + " already holds " +
                                                std::to_string(kMaxDayEvents) + " events"};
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
            if (existed) RemoveLocal(*existing);
        }
        day.dirty = true;
        link.dayKey = dayKey;
        link.dayId = record.Id.str();
    } else {
        RepeatingEvent series;
        series.fields = RepeatFieldsOf(f);
        series.rule = rule;
        series.zone = zoned.zone;
        series.zoneDefinition = zoned.zoneDefinition;
        series.zoneStart = zoned.zoneStart;
        for (const LocalDateTime& t : master->exdates)
            series.deleted.push_back(SeriesDayOf(series, DateTimeFromLocal(t)));
        rule.start = DayNumberOf(zoned.zoneStart);
        for (const CalendarItem* item : overrides) {
            const DayNumber original = SeriesDayOf(series, DateTimeFromLocal(*item->recurrenceId));
            if (!IsOccurrence(rule, original)) {
                addNote("the changed occurrence of " + DayKey(static_cast<DateTime>(original)) +
                        " is not an occurrence of the rule and is left out");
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
        if (existed && existing->series) {
            series.id = existing->seriesId;
            if (!repeats_.Update(series, problem)) return {PutStatus::Skipped, problem};
        } else {
            series.id = repeats_.Add(series, problem);
            if (series.id < 0) return {PutStatus::Skipped, problem};
            if (existed) RemoveLocal(*existing);
        }
        link.series = true;
        link.seriesId = series.id;
    }
    SetLink(uid, link);
    return {existed ? PutStatus::Updated : PutStatus::Added, note};
}

bool CalendarBridge::Remove(const std::string& uid) {
    EnsureLoaded();
    const std::optional<Link> link = FindLink(uid);
    if (!link) return false;
    if (LocalExists(*link)) RemoveLocal(*link);
    uidOfRef_.erase(link->series ? "s" + std::to_string(link->seriesId)
                                 : "d" + link->dayKey + "/" + link->dayId);
    index_.Erase(uid);
    FlushUnlessBatch();
    return true;
}

}  // namespace agendix
