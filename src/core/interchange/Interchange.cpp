#include "core/interchange/Interchange.h"

#include <fstream>
#include <map>
#include <sstream>

#include "core/agenda/DayStore.h"
#include "core/agenda/RepeatStore.h"
#include "core/archive/Archive.h"
#include "core/interchange/CalendarBridge.h"
#include "core/interchange/ContactBridge.h"
#include "core/interchange/ICalendar.h"
#include "core/interchange/MachineZone.h"
#include "core/interchange/VCard.h"

namespace agendix {

namespace {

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
    std::size_t at = 0;
    if (text.starts_with("\xEF\xBB\xBF")) at = 3;
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\r' || text[at] == '\n' || text[at] == '\t'))
        ++at;
    std::string head = text.substr(at, 16);
    for (char& c : head)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (head.starts_with("BEGIN:VCALENDAR")) return 'c';
    if (head.starts_with("BEGIN:VCARD")) return 'v';
    return 0;
}

void AddDetail(ImportReport& report, const std::string& kind, const std::string& text) {
    report.details.push_back(kind + ": " + text);
}

}  // namespace

Interchange::Interchange(const std::string& appDir)
    : ownDays_(std::make_unique<DayStore>(appDir)),
      ownRepeats_(std::make_unique<RepeatStore>(appDir)) {
    ownRepeats_->Load();
    calendar_ = std::make_unique<CalendarBridge>(appDir, *ownDays_, *ownRepeats_);
    contacts_ = std::make_unique<ContactBridge>(appDir);
    FollowMachineZone(appDir, *calendar_);
}

Interchange::Interchange(const std::string& appDir, DayStore& days, RepeatStore& repeats)
    : calendar_(std::make_unique<CalendarBridge>(appDir, days, repeats)),
      contacts_(std::make_unique<ContactBridge>(appDir)) {
    FollowMachineZone(appDir, *calendar_);
}

Interchange::~Interchange() = default;

ImportReport Interchange::ImportFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ImportReport report;
        report.summary = path + ": cannot be read";
        report.failed = true;
        return report;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    if (EndsWithNoCase(path, ".ics") || EndsWithNoCase(path, ".ical") ||
        EndsWithNoCase(path, ".ifb"))
        return ImportCalendar(path, content);
    if (EndsWithNoCase(path, ".vcf") || EndsWithNoCase(path, ".vcard"))
        return ImportContacts(path, content);
    return ImportText(path, content);
}

ImportReport Interchange::ImportText(const std::string& name, const std::string& text) {
    switch (KindOfText(text)) {
        case 'c':
            return ImportCalendar(name, text);
        case 'v':
            return ImportContacts(name, text);
        default: {
            ImportReport report;
            report.summary = name + ": neither an iCalendar (.ics) nor a vCard (.vcf) file";
            report.failed = true;
            return report;
        }
    }
}

ImportReport Interchange::ImportCalendar(const std::string& name, const std::string& text) {
    ImportReport report;
    const CalendarParse parse = ParseCalendar(text);
    Counts counts;
    for (const std::string& problem : parse.problems) {
        ++counts.skipped;
        AddDetail(report, "skipped", problem);
    }
    for (const std::string& warning : parse.warnings) AddDetail(report, "note", warning);

    // The items of one UID go together, in the order their UIDs first appear.
    std::vector<std::string> order;
    std::map<std::string, std::vector<CalendarItem>> byUid;
    for (const CalendarItem& item : parse.items) {
        auto [at, added] = byUid.try_emplace(item.uid);
        if (added) order.push_back(item.uid);
        at->second.push_back(item);
    }
    try {
        calendar_->BeginBatch();
        for (const std::string& uid : order) {
            const PutOutcome outcome = calendar_->Put(byUid[uid]);
            counts.Count(outcome);
            const std::string label = "the event " + uid;
            if (outcome.status == PutStatus::Skipped)
                AddDetail(report, "skipped", label + ": " + outcome.message);
            else if (!outcome.message.empty())
                AddDetail(report, "note", label + ": " + outcome.message);
        }
        calendar_->CommitBatch();
    } catch (const ArchiveError& error) {
        report.summary = name + ": nothing stored: " + error.what();
        report.failed = true;
        return report;
    }
    report.summary = name + ": " + counts.Text("events");
    report.failed = parse.items.empty() && !parse.problems.empty();
    return report;
}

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
        for (const ContactCard& card : parse.cards) {
            const PutOutcome outcome = contacts_->Put(card);
            counts.Count(outcome);
            if (outcome.status == PutStatus::Skipped)
                AddDetail(report, "skipped", outcome.message);
            else if (!outcome.message.empty())
                AddDetail(report, "note", "the contact " + card.uid + ": " + outcome.message);
        }
        contacts_->CommitBatch();
    } catch (const ArchiveError& error) {
        report.summary = name + ": nothing stored: " + error.what();
        report.failed = true;
        return report;
    }
    report.summary = name + ": " + counts.Text("contacts");
    report.failed = parse.cards.empty() && !parse.problems.empty();
    return report;
}

std::string Interchange::ExportCalendar(std::vector<std::string>& problems) {
    std::vector<CalendarItem> items;
    calendar_->BeginBatch();
    for (const CalendarBridge::Entry& entry : calendar_->List()) {
        std::vector<CalendarItem> event = calendar_->Get(entry.uid);
        if (event.empty()) problems.push_back("the event " + entry.uid + " could not be read");
        for (CalendarItem& item : event) items.push_back(std::move(item));
    }
    calendar_->CommitBatch();
    return WriteCalendar(items);
}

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
