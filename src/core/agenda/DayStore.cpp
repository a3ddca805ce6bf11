#include "core/agenda/DayStore.h"
#include "core/platform/AsciiCase.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string_view>

#include "core/archive/Archive.h"
#include "core/util/DateEntry.h"
#include "core/util/PivotQuicksort.h"

namespace agendix {

namespace {

constexpr const char* kEventsEntry = "events.dat";
constexpr const char* kNotesEntry = "notes.dat";
constexpr const char* kIdentitiesEntry = "ids.dat";
constexpr int kPackWastePercent = 50;
constexpr std::size_t kExcerptBytes = 25;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t FindNoCase(std::string_view text, std::string_view what) {
    if (what.size() > text.size()) return std::string_view::npos;
    for (std::size_t i = 0; i + what.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < what.size() && LowerAscii(text[i + k]) == what[k]) ++k;
        if (k == what.size()) return i;
    }
    return std::string_view::npos;
}

std::string PadZeros(int value, int width) {
    std::string text = std::to_string(value);
    while (static_cast<int>(text.size()) < width) text.insert(text.begin(), '0');
    return text;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

uint64_t FileSize(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

// Whole records an "events.dat" of that many bytes holds; trailing bytes are ignored.
int RecordsIn(uint32_t bytes) {
    return static_cast<int>(bytes / kEventRecordSize);
}

bool RecordLessEqual(const EventRecord& a, const EventRecord& b) {
    if (a.Start < b.Start) return true;
    // Titles compare as unsigned bytes, a prefix first: exactly string_view's ordering.
    return a.Start == b.Start && a.Title.view() <= b.Title.view();
}

}  // namespace

std::string DayKey(int day, int month, int year) {
    return PadZeros(day, 2) + "-" + PadZeros(month, 2) + "-" + PadZeros(year, 4);
}

std::string DayKey(DateTime date) {
    DateParts parts = DecodeDate(date);
    return DayKey(parts.day, parts.month, parts.year);
}

std::string DayKeyFromDateText(std::string_view dateText) {
    std::string key(dateText);
    for (char& c : key)
        if (!IsDigit(c)) c = '-';
    return key;
}

std::string DayArchivePath(const std::string& dayDir, const std::string& text) {
    // A bare DayKey never holds a "/", so any text with a folder part is a path already.
    std::string path = text.find('/') != std::string::npos ? text : dayDir + text;
    // Only the file name counts: a folder such as "my.days/" must not pass for the extension.
    std::size_t slash = path.rfind('/');
    std::string_view fileName =
        std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    if (fileName.find(".day") == std::string_view::npos) path += ".day";
    return path;
}

std::string MakeEventId(int number, DateTime date) {
    return DayKeyFromDateText(PadZeros(number, 2) + ShortDateText(date));
}

std::string NotesExcerpt(const std::string& notes) {
    std::string t = notes;
    for (std::string_view tag : {"<b>", "<i>", "<u>", "</b>", "</i>", "</u>"}) {
        for (std::size_t at = FindNoCase(t, tag); at != std::string::npos; at = FindNoCase(t, tag))
            t.erase(at, tag.size());
    }
    if (t.find("\r\n") == std::string::npos) return Utf8Cut(t, kExcerptBytes);

    // Blanks and line ends around the text go, so that notes of nothing but spaces and empty
    // lines give no excerpt at all.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t first = 0;
    while (first < t.size() && blank(t[first])) ++first;
    std::size_t last = t.size();
    while (last > first && blank(t[last - 1])) --last;
    t = t.substr(first, last - first);
    while (t.starts_with("\r\n")) t.erase(0, 2);

    std::string excerpt = Utf8Cut(std::string_view(t).substr(0, t.find("\r\n")), kExcerptBytes);
    if (!excerpt.empty()) excerpt += "...";
    return excerpt;
}

DayStore::DayStore(const std::string& appDir) : dayDir_(appDir + "day/") {}

int DayStore::LoadDay(const std::string& dayText, bool withNotes, bool withNotesEntry) {
    const std::string path = DayArchivePath(dayText);
    DayEvents.clear();
    StoredEventCount = 0;
    if (withNotes) DayNotes.clear();
    if (!FileExists(path)) return 0;

    // Reading shares the file with other readers and leaves it as it is.
    Archive archive(path, false, ArchiveAccess::ReadOnly);
    int count = 0;
    EntryInfo info;
    if (archive.HasEntry(kEventsEntry) && archive.GetEntryInfo(kEventsEntry, info)) {
        StoredEventCount = RecordsIn(info.size);
        count = std::min(StoredEventCount, kMaxDayEvents);
        if (count > 0) {
            // A day written by this program fits a buffer entry; a longer one (written by
            // something else) is read whole so that its first 60 events still show. Reads leave
            // no last-used stamp: nothing reads it, and every page view would rewrite the file.
            std::vector<uint8_t> buffer;
            uint32_t delivered = 0;
            if (info.size <= kMaxBufferEntry) {
                buffer.assign(kMaxBufferEntry, 0);
                archive.ReadEntryBuffer(kEventsEntry, buffer.data(), false, &delivered);
            } else if (info.size <= FileSize(path)) {
                // (A size beyond the file's own is a damaged record; nothing is read then.)
                std::string text;
                archive.ReadEntryText(kEventsEntry, text, false);
                buffer.assign(text.begin(), text.end());
                delivered = static_cast<uint32_t>(
                    std::min<std::size_t>(text.size(), std::numeric_limits<uint32_t>::max()));
            }
            count = std::min(count, RecordsIn(delivered));
            DayEvents.reserve(count + 1);
            for (int k = 0; k < count; ++k)
                DayEvents.push_back(DecodeEventRecord(buffer.data() + k * kEventRecordSize));
        }
    }
    if (withNotes && archive.HasEntry(kNotesEntry))
        archive.ReadEntryText(kNotesEntry, DayNotes, false);
    if (withNotes && withNotesEntry) {
        std::string excerpt = NotesExcerpt(DayNotes);
        if (!excerpt.empty()) {
            EventRecord notes;
            notes.Id.assign("FF");
            notes.Title.assign(excerpt);
            notes.Description.clear();
            notes.NoteMark = 1;
            DayEvents.push_back(notes);
        }
    }
    SortDayEvents();
    return count;
}

bool DayStore::TryLoadDay(const std::string& dayText, bool withNotes, bool withNotesEntry,
                          UnreadableArchive& failure) {
    try {
        LoadDay(dayText, withNotes, withNotesEntry);
        return true;
    } catch (const ArchiveError& error) {
        DayEvents.clear();
        StoredEventCount = 0;
        if (withNotes) DayNotes.clear();
        failure = DescribeReadFailure(DayArchivePath(dayText), error);
        return false;
    }
}

void DayStore::SortDayEvents() {
    PivotQuicksort(DayEvents, RecordLessEqual);
}

int DayStore::SaveDayEvents(const std::string& dayText) {
    return SaveDayWith(dayText, nullptr);
}

int DayStore::SaveDay(const std::string& dayText, const RecordIdentities& identities) {
    return SaveDayWith(dayText, &identities);
}

namespace {

RecordIdentities ReadIdentitiesEntry(Archive& archive) {
    RecordIdentities identities;
    if (!archive.HasEntry(kIdentitiesEntry)) return identities;
    std::string text;
    const int result = archive.ReadEntryText(kIdentitiesEntry, text, false);
    std::string problem;
    if (result == kEntryNotDone)
        problem = "cannot be read";
    else if (result == kEntryCheckDiffers)
        problem = "damaged (data check differs)";
    else
        problem = ReadRecordIdentities(text, identities);
    if (!problem.empty())
        throw ArchiveError(archive.FileName() + ", entry " + kIdentitiesEntry + ": " + problem);
    return identities;
}

}  // namespace

RecordIdentities DayStore::LoadDayIdentities(const std::string& dayText) {
    const std::string path = DayArchivePath(dayText);
    if (!FileExists(path)) return {};
    Archive archive(path, false, ArchiveAccess::ReadOnly);
    return ReadIdentitiesEntry(archive);
}

int DayStore::SaveDayWith(const std::string& dayText, const RecordIdentities* given) {
    if (DayEvents.size() > static_cast<std::size_t>(kMaxDayEvents)) return kDayFull;
    const std::string path = DayArchivePath(dayText);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);

    Archive archive(path);
    EntryInfo info;
    // Rewriting a day that holds more than we loaded would drop the rest.
    if (archive.HasEntry(kEventsEntry) && archive.GetEntryInfo(kEventsEntry, info) &&
        RecordsIn(info.size) > kMaxDayEvents)
        return kDayFull;

    // An identity belongs to its record: once the record is gone, a new one given its Id must
    // not take its UID, so what no record holds is dropped in this same change.
    const bool hadIdentities = archive.HasEntry(kIdentitiesEntry);
    RecordIdentities identities;
    bool unreadable = false;
    if (given) {
        identities = *given;
    } else if (hadIdentities) {
        try {
            identities = ReadIdentitiesEntry(archive);
        } catch (const ArchiveError&) {
            // The events are saved all the same; the damaged entry stays as it is for a rescue,
            // and no UID is read from it.
            unreadable = true;
        }
    }
    const std::size_t before = identities.size();
    std::erase_if(identities, [&](const auto& entry) {
        return std::none_of(DayEvents.begin(), DayEvents.end(), [&](const EventRecord& record) {
            return !record.IsNotesEntry() && record.Id.view() == entry.first;
        });
    });

    SortDayEvents();
    std::string buffer(DayEvents.size() * kEventRecordSize, '\0');
    for (std::size_t k = 0; k < DayEvents.size(); ++k)
        EncodeEventRecord(DayEvents[k],
                          reinterpret_cast<uint8_t*>(buffer.data()) + k * kEventRecordSize);
    std::vector<std::pair<std::string, std::string>> writes{{kEventsEntry, std::move(buffer)}};
    std::vector<std::string> deletes;
    if (!identities.empty() && (given || identities.size() != before))
        writes.emplace_back(kIdentitiesEntry, WriteRecordIdentities(identities));
    else if (identities.empty() && hadIdentities && !unreadable)
        deletes.push_back(kIdentitiesEntry);
    if (writes.size() == 1 && deletes.empty()) {
        // Alone, the records are written as before: in place when they are the last entry.
        archive.WriteEntryBuffer(kEventsEntry,
                                 reinterpret_cast<const uint8_t*>(writes[0].second.data()),
                                 static_cast<uint32_t>(writes[0].second.size()));
        return kDaySaved;
    }
    archive.WriteEntries(writes, deletes);
    if (archive.WastePercent() > kPackWastePercent) archive.PackArchive();
    return kDaySaved;
}

std::vector<std::string> DayStore::ListDays() const {
    std::vector<std::string> keys;
    std::error_code ec;
    for (const auto& file : std::filesystem::directory_iterator(dayDir_, ec)) {
        const std::string name = file.path().filename().string();
        if (name.size() == 14 && name.ends_with(".day") && IsDayKey(name.substr(0, 10)) &&
            name[2] == '-' && name[5] == '-')
            keys.push_back(name.substr(0, 10));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::string DayStore::MoveEvent(const std::string& fromDay, const std::string& id,
                                EventRecord record) {
    LoadDay(fromDay, false, false);
    std::vector<EventRecord> from = DayEvents;
    const auto at = std::find_if(from.begin(), from.end(),
                                 [&](const EventRecord& known) { return known.Id.view() == id; });
    if (at == from.end()) return {};
    const int fromStored = StoredEventCount;
    RecordIdentities fromIdentities = LoadDayIdentities(fromDay);
    const std::string toDay = DayKey(record.Start);
    if (toDay == fromDay) {
        record.Id = at->Id;
        *at = record;
        DayEvents = from;
        return SaveDay(fromDay, fromIdentities) == kDaySaved ? id : std::string();
    }
    const int number = NewEventNumber(record.Start);
    if (number == 0) return {};
    RecordIdentities toIdentities = LoadDayIdentities(toDay);
    record.Id.assign(MakeEventId(number, record.Start));
    const std::string newId = record.Id.str();
    if (auto identity = fromIdentities.find(id); identity != fromIdentities.end()) {
        toIdentities[newId] = identity->second;
        fromIdentities.erase(identity);
    }
    DayEvents.push_back(record);
    if (SaveDay(toDay, toIdentities) != kDaySaved) return {};
    from.erase(at);
    DayEvents = from;
    if (DayEvents.empty() && fromStored <= 1)
        DeleteDayEvents(MakeEventRef("xx", fromDay));
    else
        SaveDay(fromDay, fromIdentities);
    return newId;
}

int DayStore::NewEventNumber(DateTime date) {
    const int count = LoadDay(DayKey(date), false, false);
    if (StoredEventCount >= kMaxDayEvents) return 0;
    std::array<bool, 100> taken{};
    for (int k = 0; k < count; ++k) {
        std::string_view id = DayEvents[k].Id.view();
        if (id.size() >= 2 && IsDigit(id[0]) && IsDigit(id[1]))
            taken[(id[0] - '0') * 10 + (id[1] - '0')] = true;
    }
    int number = 1;
    while (number < 100 && taken[number]) ++number;
    return number;
}

int DayStore::DeleteDayEvents(const EventRef& ref) {
    // The reference comes from a link; only a real day key may name a file.
    if (IsDayKey(EventRefDayKey(ref))) DeleteDay(EventRefDayKey(ref));
    return 0;
}

void DayStore::DeleteDay(const std::string& dayKey) {
    if (!IsDayKey(dayKey)) return;
    const std::string path = DayArchivePath(dayKey);
    // Opening would create the archive only for it to be removed again.
    if (!FileExists(path)) return;
    bool notesLeft = false;
    {
        Archive archive(path);
        archive.WriteEntries({}, {kEventsEntry, kIdentitiesEntry});
        notesLeft = archive.HasEntry(kNotesEntry);
    }
    if (!notesLeft) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
}

}  // namespace agendix
