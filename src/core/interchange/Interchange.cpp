/*
 * Imports iCalendar and vCard files into the calendar and contact bridges, and exports every
 * stored event or contact as one text. A file's kind comes from its extension, or else from its
 * first non-blank line. A valid UTF-8 calendar file is read as a stream, while other input is
 * first made UTF-8 and read whole. A calendar is read twice: the first pass keeps only each
 * event's UID, recurrence id and source, so that PlanGroups can choose which events to keep and
 * how many share a UID; the second pass puts each UID's group, merged with what the calendar
 * already holds, as soon as it is complete. Stores are written in batches, and an ArchiveError
 * ends the import with a summary of how much was committed.
 */
#include "core/interchange/Interchange.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "core/agenda/DayStore.h"
#include "core/agenda/RepeatStore.h"
#include "core/archive/Archive.h"
#include "core/interchange/CalendarBridge.h"
#include "core/interchange/CalendarGroups.h"
#include "core/interchange/ContactBridge.h"
#include "core/interchange/ICalendar.h"
#include "core/interchange/MachineZone.h"
#include "core/interchange/TextDecoding.h"
#include "core/interchange/VCard.h"

namespace agendix {

namespace {

// Tallies the bridges' put outcomes by status for the summary; skipped also counts the parse's
// problems, which never reach a put.
struct Counts {
    int added = 0, updated = 0, unchanged = 0, skipped = 0;

    void Count(const PutOutcome& outcome) {
        switch (outcome.status) {
            case PutStatus::Added:
                ++added;
                break;
            case PutStatus::Updated:
                ++updated;
                break;
            case PutStatus::Unchanged:
                ++unchanged;
                break;
            case PutStatus::Skipped:
                ++skipped;
                break;
        }
    }

    std::string Text(const std::string& what) const {
        return what + ": " + std::to_string(added) + " added, " + std::to_string(updated) +
               " updated, " + std::to_string(unchanged) + " unchanged, " + std::to_string(skipped) +
               " skipped";
    }
};

// Lowers only the ASCII capitals of text, so end must be given in lower case; ".ICS" then matches
// ".ics".
bool EndsWithNoCase(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    for (std::size_t k = 0; k < end.size(); ++k) {
        char c = text[text.size() - end.size() + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != end[k]) return false;
    }
    return true;
}

// What the text holds by its first non-blank line: 'c' calendar, 'v' contacts, 0 unknown.
char KindOfText(const std::string& text) {
    // Skips a fixed three-byte marker, if present, and then blanks and line ends, before looking
    // at the first line.
    std::size_t at = 0;
    if (text.starts_with("\xEF\xBB\xBF")) at = 3;
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\r' || text[at] == '\n' || text[at] == '\t'))
        ++at;
    // Only 16 characters are upper-cased and compared, which is enough for "BEGIN:VCALENDAR"; a
    // lower-case "begin:vevent" also counts as a calendar.
    std::string head = text.substr(at, 16);
    for (char& c : head)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (head.starts_with("BEGIN:VCALENDAR") || head.starts_with("BEGIN:VEVENT")) return 'c';
    if (head.starts_with("BEGIN:VCARD")) return 'v';
    return 0;
}

// Groups stored between two writes of the stores: what a batch holds stays small.
constexpr std::size_t kGroupsPerWrite = 5000;

void AddDetail(ImportReport& report, const std::string& kind, const std::string& text) {
    report.details.push_back(kind + ": " + text);
}

}  // namespace

// The owned repeat store is loaded before the calendar bridge is built over it, and
// FollowMachineZone runs only once that bridge exists.
Interchange::Interchange(const std::string& appDir)
    : ownDays_(std::make_unique<DayStore>(appDir)),
      ownRepeats_(std::make_unique<RepeatStore>(appDir)) {
    ownRepeats_->Load();
    calendar_ = std::make_unique<CalendarBridge>(appDir, *ownDays_, *ownRepeats_);
    contacts_ = std::make_unique<ContactBridge>(appDir);
    FollowMachineZone(appDir, *calendar_);
}

// Nothing is loaded or owned here; ownDays_ and ownRepeats_ stay empty, and the caller's stores
// must outlive this object.
Interchange::Interchange(const std::string& appDir, DayStore& days, RepeatStore& repeats)
    : calendar_(std::make_unique<CalendarBridge>(appDir, days, repeats)),
      contacts_(std::make_unique<ContactBridge>(appDir)) {
    FollowMachineZone(appDir, *calendar_);
}

Interchange::~Interchange() = default;

ImportReport Interchange::ImportFile(const std::string& path) {
    // Opened in binary mode so that the bytes reach the decoding unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ImportReport report;
        report.summary = path + ": cannot be read";
        report.failed = true;
        return report;
    }
    // The extension sets the kind. Otherwise the first 256 bytes decide, unless they look like
    // UTF-16, which ImportBytes decodes before it classes the text.
    char kind = 0;
    if (EndsWithNoCase(path, ".ics") || EndsWithNoCase(path, ".ical") ||
        EndsWithNoCase(path, ".ifb"))
        kind = 'c';
    else if (EndsWithNoCase(path, ".vcf") || EndsWithNoCase(path, ".vcard"))
        kind = 'v';

    // A UTF-8 calendar is read as a stream, however large; other files are read whole (and
    // converted).
    std::string head(256, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    // A file shorter than 256 bytes leaves the stream at end-of-file with its fail flags set;
    // these must be cleared before seekg can rewind.
    in.clear();
    in.seekg(0);
    if (kind == 0 && !LooksLikeUtf16(head)) kind = KindOfText(head);
    // IsValidUtf8 reads through the stream, so the reader lambda clears and rewinds it before each
    // of its two passes.
    if (kind == 'c' && !LooksLikeUtf16(head) && IsValidUtf8(in)) {
        return ImportCalendar(path, [&in](CalendarParse& parse, const CalendarEventSink& take) {
            in.clear();
            in.seekg(0);
            ReadCalendarEvents(in, parse, take);
        });
    }
    // The stream is rewound again because the UTF-8 check may have read it to the end.
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    std::string bytes;
    // A size of 0, or -1 when tellg fails, leaves bytes empty; gcount trims a read that came back
    // short.
    if (size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        in.read(bytes.data(), size);
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    return ImportBytes(path, std::move(bytes), kind == 'c' || kind == 'v' ? kind : 0);
}

// A text given directly has no file name to go by, so only its first line decides its kind.
ImportReport Interchange::ImportText(const std::string& name, const std::string& text) {
    return ImportBytes(name, text, 0);
}

ImportReport Interchange::ImportBytes(const std::string& name, std::string bytes, char kind) {
    ImportReport report;
    // UTF-16 input is converted here. A non-empty problem means the bytes could not be made text
    // at all.
    DecodedText decoded = FromUtf16(std::move(bytes));
    if (!decoded.problem.empty()) {
        report.summary = name + ": cannot be read: " + decoded.problem;
        report.failed = true;
        return report;
    }
    if (kind == 0) kind = KindOfText(decoded.text);
    std::string note = decoded.note;
    // Only calendar text goes through the Windows-1252 check, and its note replaces the UTF-16
    // note when it has one.
    if (kind == 'c') {
        // vCard names its character set per property, and its reader follows that.
        DecodedText latin = FromWindows1252UnlessUtf8(std::move(decoded.text));
        decoded.text = std::move(latin.text);
        if (!latin.note.empty()) note = latin.note;
    }
    switch (kind) {
        case 'c':
            report = ImportCalendar(name, decoded.text);
            break;
        case 'v':
            report = ImportContacts(name, decoded.text);
            break;
        default:
            report.summary = name + ": neither an iCalendar (.ics) nor a vCard (.vcf) file";
            report.failed = true;
            return report;
    }
    // The decoding note comes first in the details, and it is left out when the import failed.
    if (!note.empty() && !report.failed)
        report.details.insert(report.details.begin(), "note: the file was " + note);
    return report;
}

ImportReport Interchange::ImportCalendar(const std::string& name, const std::string& text) {
    return ImportCalendar(name, [&text](CalendarParse& parse, const CalendarEventSink& take) {
        ReadCalendarEvents(text, parse, take);
    });
}

// The report's skipped count covers both parse problems and items the bridge refused.
ImportReport Interchange::ImportCalendar(const std::string& name, const CalendarText& read) {
    ImportReport report;
    Counts counts;
    // First what tells the items apart, then the items again one at a time: each UID's group is
    // stored once its last item is read, and the stores are written every few thousand groups.
    CalendarParse parse;
    std::vector<CalendarItemKey> keys;
    // First pass: each item is cut down to its key, and the rest of the item is dropped at once.
    read(parse, [&keys](CalendarItem&& item, CalendarSource&& source) {
        keys.push_back({std::move(item.uid), item.recurrenceId, std::move(source)});
    });
    for (const std::string& problem : parse.problems) {
        ++counts.skipped;
        AddDetail(report, "skipped", problem);
    }
    for (const std::string& warning : parse.warnings) AddDetail(report, "note", warning);
    // The import fails only when there are problems and nothing was read; an empty text with no
    // problems does not fail.
    const bool nothingRead = keys.empty() && !parse.problems.empty();
    const CalendarPlan plan = PlanGroups(keys);
    // The keys are released before the second pass, since the plan keeps all that pass needs.
    keys = {};
    for (const std::string& note : plan.notes) AddDetail(report, "note", note);

    // Merges the group with the stored occurrences and puts the result. It reports at most one
    // detail: "skipped" with the bridge's message, or a note joining the merge note and the
    // message with "; ".
    auto put = [&](CalendarGroup& group) {
        std::string note;
        const std::vector<CalendarItem> items = WithStoredOccurrences(group, note);
        const PutOutcome outcome = calendar_->Put(items);
        counts.Count(outcome);
        const std::string label = SourceLabel(group.sources.front());
        if (!outcome.message.empty()) note += (note.empty() ? "" : "; ") + outcome.message;
        if (outcome.status == PutStatus::Skipped)
            AddDetail(report, "skipped", label + ": " + outcome.message);
        else if (!note.empty())
            AddDetail(report, "note", label + ": " + note);
    };
    // stored counts the groups put; written counts those committed, and it sets the failure
    // summary's wording.
    std::size_t stored = 0, written = 0;
    try {
        calendar_->BeginBatch();
        std::map<std::size_t, CalendarGroup> open;
        std::size_t index = 0;
        CalendarParse again;
        // Second pass: index counts every item in the same order as the first pass, so plan
        // positions line up.
        read(again, [&](CalendarItem&& item, CalendarSource&& source) {
            const std::size_t at = index++;
            // Items the plan drops are ignored, and so are items beyond the plan if the text grew
            // between the passes.
            if (at >= plan.keep.size() || !plan.keep[at]) return;
            const std::size_t number = plan.groupOf[at];
            CalendarGroup& group = open[number];
            group.Add(std::move(item), std::move(source));
            // For example, a UID with a master and two changed occurrences has a group size of 3;
            // it is put when its third item arrives, wherever that item is in the file.
            if (group.items.size() < plan.groupSizes[number]) return;
            put(group);
            open.erase(number);
            // Every 5000 groups the batch is committed and a new one begun, so that written
            // records what a later failure cannot undo.
            if (++stored % kGroupsPerWrite == 0) {
                calendar_->CommitBatch();
                written = stored;
                calendar_->BeginBatch();
            }
        });
        for (auto& [number, group] : open) put(group);  // none unless the text changed
        calendar_->CommitBatch();
    } catch (const ArchiveError& error) {
        // With no commit yet the summary says nothing was stored; otherwise it gives the committed
        // count.
        report.summary =
            name + ": " +
            (written == 0 ? std::string("nothing stored: ")
                          : "only the first " + std::to_string(written) + " events stored: ") +
            error.what();
        report.failed = true;
        return report;
    }
    report.summary = name + ": " + counts.Text("events");
    report.skipped = counts.skipped;
    // failed is set only when nothing was read, so an import where every put was skipped still
    // reports as done.
    report.failed = nothingRead;
    return report;
}

std::vector<CalendarItem> Interchange::WithStoredOccurrences(CalendarGroup& group,
                                                             std::string& note) {
    const std::vector<CalendarItem> stored = calendar_->Get(group.uid);
    CalendarItem change;
    // A stored standalone event means that a change arrived earlier without its series. In that
    // case change receives it back as an occurrence change, and stored.front() is that event.
    const bool storedStandalone = !stored.empty() && OccurrenceOfStandalone(stored.front(), change);
    auto sameOccurrence = [](const CalendarItem& a, const CalendarItem& b) {
        return a.recurrenceId && b.recurrenceId && *a.recurrenceId == *b.recurrenceId;
    };
    // With a master in the file and nothing standalone stored, the file's group alone is put.
    if (group.HasMaster()) {
        if (!storedStandalone) return std::move(group.items);
        // The series has come: the changes that came before it stay, unless it brings its own.
        std::vector<CalendarItem> items = group.items;
        // The earlier changes are the converted standalone event plus any stored after it. A
        // change in the file for the same occurrence wins over an earlier one.
        std::vector<CalendarItem> earlier{change};
        earlier.insert(earlier.end(), stored.begin() + 1, stored.end());
        for (const CalendarItem& one : earlier)
            if (std::none_of(items.begin(), items.end(),
                             [&](const CalendarItem& c) { return sameOccurrence(c, one); }))
                items.push_back(one);
        return items;
    }
    // A stored series, whose first item is taken as the master, receives the file's changes. Each
    // change replaces a stored one with the same recurrence id or is added.
    if (!stored.empty() && !storedStandalone) {
        // An invitation's update of one occurrence: it joins the series already here.
        std::vector<CalendarItem> items = stored;
        for (const CalendarItem& one : group.items) {
            auto same = std::find_if(items.begin() + 1, items.end(),
                                     [&](const CalendarItem& c) { return sameOccurrence(c, one); });
            if (same != items.end())
                *same = one;
            else
                items.push_back(one);
        }
        return items;
    }
    // No series here: the first change shows as an event of its own until the series comes.
    std::vector<CalendarItem> items;
    // A stored standalone event is turned back into a change first, so a new change for the same
    // occurrence replaces it.
    if (storedStandalone) {
        items.push_back(change);
        items.insert(items.end(), stored.begin() + 1, stored.end());
    }
    for (const CalendarItem& one : group.items) {
        auto same = std::find_if(items.begin(), items.end(),
                                 [&](const CalendarItem& c) { return sameOccurrence(c, one); });
        if (same != items.end())
            *same = one;
        else
            items.push_back(one);
    }
    // Every group here comes from Add, so items is never empty. Its first item is wrapped again as
    // the standalone event, and the rest stay changes.
    items.front() = StandaloneOccurrence(items.front());
    note =
        "a changed occurrence without its repeating event: it shows as an event of its own "
        "until the repeating event comes";
    return items;
}

// Contacts are parsed whole and put in one batch; parse.labels lines up with parse.cards by index.
ImportReport Interchange::ImportContacts(const std::string& name, const std::string& text) {
    ImportReport report;
    const ContactParse parse = ParseContacts(text);
    Counts counts;
    for (const std::string& problem : parse.problems) {
        ++counts.skipped;
        AddDetail(report, "skipped", problem);
    }
    for (const std::string& warning : parse.warnings) AddDetail(report, "note", warning);
    try {
        contacts_->BeginBatch();
        for (std::size_t k = 0; k < parse.cards.size(); ++k) {
            const PutOutcome outcome = contacts_->Put(parse.cards[k]);
            counts.Count(outcome);
            if (outcome.status == PutStatus::Skipped)
                AddDetail(report, "skipped", parse.labels[k] + ": " + outcome.message);
            else if (!outcome.message.empty())
                AddDetail(report, "note", parse.labels[k] + ": " + outcome.message);
        }
        contacts_->CommitBatch();
    } catch (const ArchiveError& error) {
        // Contacts have no commit midway, so any ArchiveError reports that nothing was stored.
        report.summary = name + ": nothing stored: " + error.what();
        report.failed = true;
        return report;
    }
    report.summary = name + ": " + counts.Text("contacts");
    report.skipped = counts.skipped;
    // Fails only when problems exist and no card was read.
    report.failed = parse.cards.empty() && !parse.problems.empty();
    return report;
}

// Reads every listed UID inside one batch. A UID that reads as nothing is reported and left out,
// and all items of the others go to WriteCalendarFile.
std::string Interchange::ExportCalendar(std::vector<std::string>& problems) {
    std::vector<CalendarItem> items;
    calendar_->BeginBatch();
    for (const CalendarBridge::Entry& entry : calendar_->List()) {
        std::vector<CalendarItem> event = calendar_->Get(entry.uid);
        if (event.empty()) problems.push_back("the event " + entry.uid + " could not be read");
        for (CalendarItem& item : event) items.push_back(std::move(item));
    }
    calendar_->CommitBatch();
    return WriteCalendarFile(items);
}

// The same for contacts: a card that cannot be read is reported, and the rest are written as one
// vCard text.
std::string Interchange::ExportContacts(std::vector<std::string>& problems) {
    std::vector<ContactCard> cards;
    contacts_->BeginBatch();
    for (const ContactBridge::Entry& entry : contacts_->List()) {
        std::optional<ContactCard> card = contacts_->Get(entry.uid);
        if (!card)
            problems.push_back("the contact " + entry.uid + " could not be read");
        else
            cards.push_back(std::move(*card));
    }
    contacts_->CommitBatch();
    return WriteContacts(cards);
}

}  // namespace agendix
