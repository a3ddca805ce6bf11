/*
 * Builds, shows and stores trash items. MakeTrashItem parses the kept iCalendar or vCard body to
 * fill uid, title and when, and DisplayTitle and FormatDeleted turn these into the window's texts.
 * EncodeTrashItem writes a line-based text: a magic-and-version line, then one key-value line per
 * field, then a "body" line followed by the body exactly as kept. DecodeTrashItem reads that
 * layout back and says in plain words why it refuses a text.
 */
#include "core/trash/TrashItem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/agenda/RecordIdentity.h"
#include "core/interchange/ICalendar.h"
#include "core/interchange/VCard.h"

namespace agendix {

namespace {

constexpr const char* kMagic = "agendix-trash-item";
constexpr int kVersion = 1;

// With time this gives "2027-03-05 10:30"; without it gives "2027-03-05", used for all-day events.
std::string FormatLocal(const LocalDateTime& t, bool withTime) {
    char text[40];
    if (withTime) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                      t.minute);
    } else {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
    }
    return text;
}

std::string FormatStamp(DateTime value) {
    const DateParts d = DecodeDate(value);
    const TimeParts t = DecodeTime(value);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day,
                  t.hour, t.minute, t.second);
    return text;
}

// The %c catches anything after the seconds: sscanf then returns 7, so "2026-12-13 17:20:05x"
// fails while "2026-12-13 17:20:05" passes. Each field is range-checked, and the milliseconds are
// set to 0.
bool ParseStamp(const std::string& text, DateTime& value) {
    int year, month, day, hour, minute, second;
    char tail;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &year, &month, &day, &hour, &minute,
                    &second, &tail) != 6)
        return false;
    if (!IsValidDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return false;
    value = EncodeDateTime({year, month, day}, {hour, minute, second, 0});
    return true;
}

// The fallback title is the text up to the first CR or LF, cut at 60 characters; with no line
// break it is the first 60 characters.
std::string FirstLine(const std::string& body) {
    const std::size_t end = body.find_first_of("\r\n");
    return body.substr(0, std::min<std::size_t>(end, 60));
}

void ReadEvent(const std::string& body, TrashItem& item) {
    const CalendarParse parsed = ParseCalendar(body);
    if (parsed.items.empty()) {
        item.title = FirstLine(body);
        return;
    }
    // The master is the first item without a recurrence ID. When every item has one, the first
    // item is used.
    const CalendarItem* master = &parsed.items.front();
    for (const CalendarItem& candidate : parsed.items)
        if (!candidate.recurrenceId) {
            master = &candidate;
            break;
        }
    item.uid = master->uid;
    item.title = master->title;
    // The start time is shown unless the event is all-day.
    item.when = FormatLocal(master->start, !master->allDay);
}

void ReadContact(const std::string& body, TrashItem& item) {
    const ContactParse parsed = ParseContacts(body);
    if (parsed.cards.empty()) {
        item.title = FirstLine(body);
        return;
    }
    const ContactCard& card = parsed.cards.front();
    item.uid = card.uid;
    // Name fallbacks in order: formatted name, then given and family names joined by a space
    // (family "Bianchi" alone gives "Bianchi"), then the first email, then the first phone number.
    std::string name = card.formattedName;
    if (name.empty()) {
        name = card.givenName;
        if (!card.familyName.empty()) name += (name.empty() ? "" : " ") + card.familyName;
    }
    if (name.empty() && !card.emails.empty()) name = card.emails.front().address;
    if (name.empty() && !card.phones.empty()) name = card.phones.front().number;
    item.title = name;
}

}  // namespace

TrashItem MakeTrashItem(TrashKind kind, const std::string& body, DateTime deleted,
                        const std::string& deletedBySync) {
    TrashItem item;
    item.kind = kind;
    item.deleted = deleted;
    item.deletedBySync = deletedBySync;
    item.body = body;
    // Any kind other than Event is read as a contact.
    if (kind == TrashKind::Event) {
        ReadEvent(body, item);
    } else {
        ReadContact(body, item);
    }
    return item;
}

std::string DisplayTitle(const TrashItem& item) {
    // A title of "Dentist" with a when of "2027-03-05 10:30" gives "Dentist, 2027-03-05 10:30".
    // With no title the UID is used, and with neither only the when remains.
    std::string title = item.title.empty() ? item.uid : item.title;
    if (!item.when.empty()) title += (title.empty() ? "" : ", ") + item.when;
    return title;
}

const char* KindName(TrashKind kind) {
    return kind == TrashKind::Event ? "event" : "contact";
}

std::string FormatDeleted(DateTime deleted) {
    // Cuts the seconds off: "2026-12-13 17:20:05" becomes "2026-12-13 17:20".
    return FormatStamp(deleted).substr(0, 16);
}

std::string EncodeTrashItem(const TrashItem& item) {
    std::string text = std::string(kMagic) + " " + std::to_string(kVersion) + "\n";
    text += std::string("kind ") + KindName(item.kind) + "\n";
    // Header values are escaped with EscapeIdentityValue and unescaped by DecodeTrashItem.
    text += "uid " + EscapeIdentityValue(item.uid) + "\n";
    text += "title " + EscapeIdentityValue(item.title) + "\n";
    text += "when " + EscapeIdentityValue(item.when) + "\n";
    text += "deleted " + FormatStamp(item.deleted) + "\n";
    // An empty deletedBySync is written as "from here"; otherwise the line is "from sync "
    // followed by the escaped value.
    text += item.deletedBySync.empty()
                ? std::string("from here\n")
                : "from sync " + EscapeIdentityValue(item.deletedBySync) + "\n";
    // The body goes last and unescaped: the reader takes everything after the "body" line as it
    // is, so the body may hold any lines.
    text += "body\n" + item.body;
    return text;
}

std::optional<TrashItem> DecodeTrashItem(const std::string& text, std::string& why) {
    TrashItem item;
    bool haveKind = false, haveDeleted = false;
    std::size_t start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (lineNumber == 1) {
            const std::string magic = std::string(kMagic) + " ";
            // The first line must begin with the magic and a space. A version above kVersion is
            // refused; lower or equal ones are read.
            if (line.rfind(magic, 0) != 0) {
                why = "it is not a trash item";
                return std::nullopt;
            }
            if (std::atoi(line.c_str() + magic.size()) > kVersion) {
                why = "it was written by a later version of the program";
                return std::nullopt;
            }
            continue;
        }
        // The first line that is exactly "body" ends the header. Kind and deleted must have
        // appeared before it, while the other keys may be absent.
        if (line == "body") {
            item.body = start < text.size() ? text.substr(start) : std::string();
            if (!haveKind || !haveDeleted) {
                why = "its kind or its deletion time is missing";
                return std::nullopt;
            }
            return item;
        }
        const std::size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        std::string value;
        // A line without a space gets an empty value; a line with a space must unescape cleanly.
        if (space != std::string::npos && !UnescapeIdentityValue(line.substr(space + 1), value)) {
            why = "line " + std::to_string(lineNumber) + " has a broken escape";
            return std::nullopt;
        }
        // Keys not named here are skipped without error.
        if (key == "kind") {
            if (value != "event" && value != "contact") {
                why = "its kind \"" + value + "\" is unknown";
                return std::nullopt;
            }
            item.kind = value == "event" ? TrashKind::Event : TrashKind::Contact;
            haveKind = true;
        } else if (key == "uid") {
            item.uid = value;
        } else if (key == "title") {
            item.title = value;
        } else if (key == "when") {
            item.when = value;
        } else if (key == "deleted") {
            if (!ParseStamp(value, item.deleted)) {
                why = "its deletion time \"" + value + "\" is not a time";
                return std::nullopt;
            }
            haveDeleted = true;
        } else if (key == "from") {
            // A "from" value of "sync X" gives X; "here" or anything else gives an empty text.
            item.deletedBySync = value.rfind("sync ", 0) == 0 ? value.substr(5) : std::string();
        }
    }
    // Reached when the text ends before any "body" line, including when the text is empty.
    why = "its content is missing";
    return std::nullopt;
}

}  // namespace agendix
