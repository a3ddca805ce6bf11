/*
 * Turns a CalendarItem or ContactCard into the kept line text and back. The writers send every
 * field through KeptWriter in a fixed order. The readers split the text with ForEachKeptLine and
 * give each name and unescaped value to a lambda that fills a default-constructed record. A line
 * whose name starts with "." belongs to the alarm, phone, e-mail, web address or postal address
 * opened last, and any other line closes it, so sub-lines must follow their opening line directly.
 * An unknown name, a bad number or a stray sub-line rejects the whole text, and the caller's
 * record is then not assigned.
 */
#include "core/interchange/KeptItems.h"

#include <charconv>
#include <functional>
#include <map>
#include <vector>

#include "core/interchange/InterchangeIndex.h"

// Each line is a field name, one space and the escaped value. Lists repeat their line; an alarm
// or a phone, e-mail, web address or postal address begins with its own line ("alarm", "tel",
// ...) and the lines after it that begin with "." fill it. Numbers are decimal; date-times are
// six numbers "y m d h mi s".

namespace agendix {

namespace {

// Builds the text one line at a time. Names go in as given, so they must hold no space or newline,
// because the reader splits each line at its first space; values are escaped onto one line.
class KeptWriter {
  public:
    void Put(const std::string& name, const std::string& value) {
        out_ += name;
        out_ += ' ';
        out_ += EscapeIndexValue(value);
        out_ += '\n';
    }
    // Numbers are written in decimal and flags as 1 or 0, so the readers parse them back with
    // ReadLong or ReadInt.
    void Put(const std::string& name, long long value) { Put(name, std::to_string(value)); }
    // A date-time becomes six numbers separated by single spaces, such as "1 2 3 4 5 6" for year
    // 1, month 2, day 3, 04:05:06. ReadTime expects exactly this shape.
    void Put(const std::string& name, const LocalDateTime& t) {
        Put(name, std::to_string(t.year) + " " + std::to_string(t.month) + " " +
                      std::to_string(t.day) + " " + std::to_string(t.hour) + " " +
                      std::to_string(t.minute) + " " + std::to_string(t.second));
    }
    void PutAll(const std::string& name, const std::vector<std::string>& values) {
        for (const std::string& value : values) Put(name, value);
    }
    // Call this once, after the last Put: the buffer is moved out and is not meant for reuse.
    std::string Take() { return std::move(out_); }

  private:
    std::string out_;
};

// Accepts only a whole decimal number that fits a long long, because from_chars must consume every
// character. So "12x", "" and " 12" fail, and from_chars refuses a leading '+'. For "12x" value
// already holds 12 when false is returned, so callers must not use value after a failure.
bool ReadLong(const std::string& text, long long& value) {
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && stop == end && !text.empty();
}

// Narrows through a long long so that an out-of-range number is refused rather than wrapped. It
// accepts -2147483647 to 2147483647 and writes value only on success.
bool ReadInt(const std::string& text, int& value) {
    long long wide = 0;
    if (!ReadLong(text, wide) || wide < -2147483647 || wide > 2147483647) return false;
    value = static_cast<int>(wide);
    return true;
}

// Reads exactly six ints. The test on end requires a space after each of the first five parts and
// none after the sixth. So "1 2 3" fails at the fourth part, and "1 2 3 4 5 6 7" fails at the
// sixth. A double space leaves an empty part, which ReadInt refuses. Parts read before a failure
// are already stored in t.
bool ReadTime(const std::string& text, LocalDateTime& t) {
    int* parts[6] = {&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second};
    std::size_t at = 0;
    for (int k = 0; k < 6; ++k) {
        std::size_t end = text.find(' ', at);
        if ((end == std::string::npos) != (k == 5)) return false;
        if (end == std::string::npos) end = text.size();
        if (!ReadInt(text.substr(at, end - at), *parts[k])) return false;
        at = end + 1;
    }
    return true;
}

// Calls take(name, value) per line; false when a line is bad or take refuses it.
bool ForEachKeptLine(const std::string& text,
                     const std::function<bool(const std::string&, const std::string&)>& take) {
    std::size_t at = 0;
    std::string value;
    // Empty text has no lines and is accepted, which yields a default-constructed record.
    while (at < text.size()) {
        // Every line, the last one included, must end in a newline, as KeptWriter writes them.
        // Text that runs on after its last newline fails.
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) return false;
        // The name ends at the first space, so the value keeps any later spaces. A space found
        // beyond this line's newline means the line itself has none.
        const std::size_t space = text.find(' ', at);
        if (space == std::string::npos || space > end) return false;
        if (!UnescapeIndexValue(text.substr(space + 1, end - space - 1), value)) return false;
        if (!take(text.substr(at, space - at), value)) return false;
        at = end + 1;
    }
    return true;
}

// Shared tail of a phone, e-mail, web address or postal address: one .type line per type, then a
// .group line only when the group is not empty.
void PutTypes(KeptWriter& w, const std::vector<std::string>& types, const std::string& group) {
    w.PutAll(".type", types);
    if (!group.empty()) w.Put(".group", group);
}

}  // namespace

// Fields are written in a fixed order. uid, start, end, allday, title and done are always written,
// and the others only when set. A line that is missing leaves the field as a newly constructed
// CalendarItem has it.
std::string WriteKeptItem(const CalendarItem& item) {
    KeptWriter w;
    w.Put("uid", item.uid);
    w.Put("start", item.start);
    w.Put("end", item.end);
    w.Put("allday", item.allDay ? 1 : 0);
    if (!item.tzid.empty()) w.Put("tzid", item.tzid);
    if (!item.timezoneDefinition.empty()) w.Put("vtimezone", item.timezoneDefinition);
    if (!item.startLine.empty()) w.Put("startline", item.startLine);
    if (!item.endLine.empty()) w.Put("endline", item.endLine);
    w.Put("title", item.title);
    if (!item.description.empty()) w.Put("description", item.description);
    w.Put("done", item.done ? 1 : 0);
    if (!item.status.empty()) w.Put("status", item.status);
    // Each alarm's lines come straight after its "alarm" line, because the reader attaches "."
    // lines only to the alarm opened last. .at is always written; .description and .trigger only
    // when set.
    for (const CalendarAlarm& alarm : item.alarms) {
        w.Put("alarm", alarm.action);
        w.Put(".absolute", alarm.absolute ? 1 : 0);
        w.Put(".offset", alarm.offsetSeconds);
        w.Put(".toend", alarm.relativeToEnd ? 1 : 0);
        w.Put(".at", alarm.at);
        if (!alarm.description.empty()) w.Put(".description", alarm.description);
        if (!alarm.triggerLine.empty()) w.Put(".trigger", alarm.triggerLine);
        w.PutAll(".extra", alarm.extra);
    }
    // In the reader, the first non-dot line after the alarms closes the last alarm, whichever line
    // it is.
    if (!item.rrule.empty()) w.Put("rrule", item.rrule);
    // rdates and exdates are written as date-times. Their raw lines are kept apart as the
    // rdateline and exdateline lists.
    for (const LocalDateTime& t : item.rdates) w.Put("rdate", t);
    for (const LocalDateTime& t : item.exdates) w.Put("exdate", t);
    w.PutAll("rdateline", item.rdateLines);
    w.PutAll("exdateline", item.exdateLines);
    if (item.recurrenceId) w.Put("recurrenceid", *item.recurrenceId);
    if (!item.recurrenceIdLine.empty()) w.Put("recurrenceidline", item.recurrenceIdLine);
    w.PutAll("extra", item.extra);
    return w.Take();
}

// Fills a fresh CalendarItem and assigns it to item only when every line is accepted, so a
// rejected text leaves item as it was. A scalar field that appears twice keeps its last value, and
// list fields collect every line in text order.
bool ReadKeptItem(const std::string& text, CalendarItem& item) {
    CalendarItem read;
    // Points at the alarm whose "." lines are being read, or is null when none is open. It is set
    // again after every emplace_back, because growing read.alarms may move its elements.
    CalendarAlarm* alarm = nullptr;
    const bool ok = ForEachKeptLine(text, [&](const std::string& name, const std::string& value) {
        int flag = 0;
        LocalDateTime t;
        if (name.starts_with(".")) {
            if (!alarm) return false;
            // When the flag is not a number, the && is false and the chain falls through to the
            // final else, which refuses the line. So ".absolute x" returns false, just as an
            // unknown name does.
            if (name == ".absolute" && ReadInt(value, flag)) {
                alarm->absolute = flag != 0;
            } else if (name == ".offset") {
                long long offset = 0;
                if (!ReadLong(value, offset)) return false;
                alarm->offsetSeconds = offset;
            } else if (name == ".toend" && ReadInt(value, flag)) {
                alarm->relativeToEnd = flag != 0;
            } else if (name == ".at") {
                // A bad .at time rejects the whole text.
                return ReadTime(value, alarm->at);
            } else if (name == ".description") {
                alarm->description = value;
            } else if (name == ".trigger") {
                alarm->triggerLine = value;
            } else if (name == ".extra") {
                alarm->extra.push_back(value);
            } else {
                return false;
            }
            return true;
        }
        // Any top-level line closes the open alarm, so an .offset line after a title line is
        // refused.
        alarm = nullptr;
        if (name == "uid") {
            read.uid = value;
        } else if (name == "start") {
            return ReadTime(value, read.start);
        } else if (name == "end") {
            return ReadTime(value, read.end);
        } else if (name == "allday" && ReadInt(value, flag)) {
            read.allDay = flag != 0;
        } else if (name == "tzid") {
            read.tzid = value;
        } else if (name == "vtimezone") {
            read.timezoneDefinition = value;
        } else if (name == "startline") {
            read.startLine = value;
        } else if (name == "endline") {
            read.endLine = value;
        } else if (name == "title") {
            read.title = value;
        } else if (name == "description") {
            read.description = value;
        } else if (name == "done" && ReadInt(value, flag)) {
            read.done = flag != 0;
        } else if (name == "status") {
            read.status = value;
        } else if (name == "alarm") {
            read.alarms.emplace_back();
            alarm = &read.alarms.back();
            alarm->action = value;
        } else if (name == "rrule") {
            read.rrule = value;
        } else if (name == "rdate" || name == "exdate" || name == "recurrenceid") {
            if (!ReadTime(value, t)) return false;
            if (name == "rdate")
                read.rdates.push_back(t);
            else if (name == "exdate")
                read.exdates.push_back(t);
            else
                read.recurrenceId = t;
        } else if (name == "rdateline") {
            read.rdateLines.push_back(value);
        } else if (name == "exdateline") {
            read.exdateLines.push_back(value);
        } else if (name == "recurrenceidline") {
            read.recurrenceIdLine = value;
        } else if (name == "extra") {
            read.extra.push_back(value);
        } else {
            // Unknown names are refused, so a text carrying a field this reader does not know
            // fails as a whole.
            return false;
        }
        return true;
    });
    if (!ok) return false;
    item = std::move(read);
    return true;
}

// uid, family and given are always written. An address writes its PO box on the adr line and all
// six other parts after it, empty or not, before its types and group.
std::string WriteKeptCard(const ContactCard& card) {
    KeptWriter w;
    w.Put("uid", card.uid);
    w.Put("family", card.familyName);
    w.Put("given", card.givenName);
    if (!card.additionalNames.empty()) w.Put("additional", card.additionalNames);
    if (!card.prefixes.empty()) w.Put("prefixes", card.prefixes);
    if (!card.suffixes.empty()) w.Put("suffixes", card.suffixes);
    if (!card.formattedName.empty()) w.Put("fn", card.formattedName);
    for (const ContactPhone& phone : card.phones) {
        w.Put("tel", phone.number);
        PutTypes(w, phone.types, phone.group);
    }
    for (const ContactEmail& email : card.emails) {
        w.Put("email", email.address);
        PutTypes(w, email.types, email.group);
    }
    for (const ContactUrl& url : card.urls) {
        w.Put("url", url.url);
        PutTypes(w, url.types, url.group);
    }
    for (const ContactAddress& a : card.addresses) {
        w.Put("adr", a.poBox);
        w.Put(".extended", a.extended);
        w.Put(".street", a.street);
        w.Put(".locality", a.locality);
        w.Put(".region", a.region);
        w.Put(".postalcode", a.postalCode);
        w.Put(".country", a.country);
        PutTypes(w, a.types, a.group);
    }
    if (!card.note.empty()) w.Put("note", card.note);
    // A birthday is three numbers, such as "1 2 3" for year 1, month 2, day 3, unlike the six
    // numbers of a date-time.
    if (card.birthday)
        w.Put("bday", std::to_string(card.birthday->year) + " " +
                          std::to_string(card.birthday->month) + " " +
                          std::to_string(card.birthday->day));
    w.PutAll("extra", card.extra);
    return w.Take();
}

// Like ReadKeptItem, it fills a fresh card and assigns it only on success.
bool ReadKeptCard(const std::string& text, ContactCard& card) {
    ContactCard read;
    // types and group point into the last phone, e-mail, web address or address read; address
    // points only into the last postal address. Every top-level line clears all three, and they
    // are set again after each push_back, whose growth may move the elements.
    std::vector<std::string>* types = nullptr;
    std::string* group = nullptr;
    ContactAddress* address = nullptr;
    const bool ok = ForEachKeptLine(text, [&](const std::string& name, const std::string& value) {
        if (name.starts_with(".")) {
            // A .type or .group line with nothing open, or an address part after a tel, email or
            // url line, reaches the final else and rejects the text. Address parts and types may
            // come in any order after adr.
            if (name == ".type" && types) {
                types->push_back(value);
            } else if (name == ".group" && group) {
                *group = value;
            } else if (address && name == ".extended") {
                address->extended = value;
            } else if (address && name == ".street") {
                address->street = value;
            } else if (address && name == ".locality") {
                address->locality = value;
            } else if (address && name == ".region") {
                address->region = value;
            } else if (address && name == ".postalcode") {
                address->postalCode = value;
            } else if (address && name == ".country") {
                address->country = value;
            } else {
                return false;
            }
            return true;
        }
        types = nullptr;
        group = nullptr;
        address = nullptr;
        if (name == "uid") {
            read.uid = value;
        } else if (name == "family") {
            read.familyName = value;
        } else if (name == "given") {
            read.givenName = value;
        } else if (name == "additional") {
            read.additionalNames = value;
        } else if (name == "prefixes") {
            read.prefixes = value;
        } else if (name == "suffixes") {
            read.suffixes = value;
        } else if (name == "fn") {
            read.formattedName = value;
        } else if (name == "tel") {
            // The value goes into the new element's first member and the other two members start
            // empty. types and group then point into that element.
            read.phones.push_back({value, {}, {}});
            types = &read.phones.back().types;
            group = &read.phones.back().group;
        } else if (name == "email") {
            read.emails.push_back({value, {}, {}});
            types = &read.emails.back().types;
            group = &read.emails.back().group;
        } else if (name == "url") {
            read.urls.push_back({value, {}, {}});
            types = &read.urls.back().types;
            group = &read.urls.back().group;
        } else if (name == "adr") {
            read.addresses.emplace_back();
            address = &read.addresses.back();
            address->poBox = value;
            types = &address->types;
            group = &address->group;
        } else if (name == "note") {
            read.note = value;
        } else if (name == "bday") {
            ContactBirthday b;
            // s2 is the second space. If either space is missing, s2 is npos and the line is
            // refused. The day part runs to the end of the value, so "1 2 3 4" fails in ReadInt on
            // "3 4".
            const std::size_t s1 = value.find(' ');
            const std::size_t s2 = s1 == std::string::npos ? s1 : value.find(' ', s1 + 1);
            if (s2 == std::string::npos || !ReadInt(value.substr(0, s1), b.year) ||
                !ReadInt(value.substr(s1 + 1, s2 - s1 - 1), b.month) ||
                !ReadInt(value.substr(s2 + 1), b.day))
                return false;
            read.birthday = b;
        } else if (name == "extra") {
            read.extra.push_back(value);
        } else {
            return false;
        }
        return true;
    });
    if (!ok) return false;
    card = std::move(read);
    return true;
}

}  // namespace agendix
