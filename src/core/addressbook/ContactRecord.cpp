/*
 * Converts a Contact to and from its stored record text, and builds the short ContactSummary the
 * pages list, either from stored text or from a contact being stored. Encoding writes eleven
 * numbered lines and pads the text with a filler line. Decoding walks the lines with ForEachLine,
 * takes the field number from the first two characters and the value from the fourth on, and
 * ignores numbers it does not know. Both summary builders cut the name and the numbers to the same
 * byte limits.
 */
#include "core/addressbook/ContactRecord.h"

#include <algorithm>
#include <charconv>

#include "core/platform/DateTime.h"
#include "core/util/Utf8Cut.h"

namespace agendix {

namespace {

// The filler line adds 5 bytes plus its #s: a 300-byte text gets 145 #s and 450 bytes in all, and
// a 445-byte text gets none and still reaches 450.
constexpr std::size_t kFillerLimit = 445;  // fields longer than this leave no room for a filler

// Whole day counts of the years 1 to 9999; anything else in a record is no birth date.
constexpr int64_t kFirstDayCount = -693593;
constexpr int64_t kLastDayCount = 2958465;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Calls fn(line) for each line of text until it returns false; lines end at CR LF, CR or LF.
template <class Fn>
void ForEachLine(std::string_view text, Fn&& fn) {
    // "a\r\nb\nc" gives the lines "a", "b" and "c"; a trailing line break yields no empty last
    // line.
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        if (!fn(text.substr(at, end - at))) return;
        at = end;
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n') ++at;
    }
}

// The field number of a record line ("05_..." -> 5), or -1 when it does not start with two digits.
int FieldNumber(std::string_view line) {
    if (line.size() < 2 || !IsDigit(line[0]) || !IsDigit(line[1])) return -1;
    return (line[0] - '0') * 10 + (line[1] - '0');
}

std::string_view FieldValue(std::string_view line) {
    // The third character is skipped whatever it is, so "05" or "05_" gives an empty value.
    return line.size() > 3 ? line.substr(3) : std::string_view();
}

bool NoticeOn(std::string_view line) {
    // Only an 'N' turns the notice on; a missing or other character leaves it off.
    return line.size() > 3 && line[3] == 'N';
}

// The day count of field 3, or 0 (no date) when it is not a whole number of a real date.
int64_t ReadDayCount(std::string_view value) {
    int64_t count = 0;
    const char* first = value.data();
    const char* last = value.data() + value.size();
    // from_chars takes no leading blank or '+', and any trailing text turns the whole value into
    // no date.
    auto [end, ec] = std::from_chars(first, last, count);
    if (ec != std::errc() || end != last) return 0;
    if (count < kFirstDayCount || count > kLastDayCount) return 0;
    return count;
}

// A single-line field must not carry a line break into the record, where it would start a line
// of its own.
std::string SingleLine(std::string_view value) {
    std::string line(value);
    std::replace(line.begin(), line.end(), '\r', ' ');
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

}  // namespace

std::string EncodeContactRecord(const Contact& contact) {
    // The birth date and the notice need no SingleLine: a number and "N" or "X" hold no line
    // break.
    const std::string fields[] = {
        SingleLine(contact.surname),       SingleLine(contact.givenName),
        std::to_string(contact.birthDate), contact.birthdayNotice ? "N" : "X",
        SingleLine(contact.telephone),     SingleLine(contact.mobile),
        SingleLine(contact.fax),           SingleLine(contact.email),
        SingleLine(contact.address),       SingleLine(contact.website),
        SingleLine(contact.note)};
    std::string text;
    int number = 1;
    for (const std::string& value : fields) {
        // Two digits, "01" to "11", one for each of the eleven fields.
        text += static_cast<char>('0' + number / 10);
        text += static_cast<char>('0' + number % 10);
        text += '_';
        text += value;
        text += "\r\n";
        ++number;
    }
    if (text.size() <= kFillerLimit)
        text += "99_" + std::string(kFillerLimit - text.size(), '#') + "\r\n";
    return text;
}

Contact DecodeContactRecord(std::string_view record) {
    Contact contact;
    // A field that appears twice keeps its last value; field 4 is read by NoticeOn from the whole
    // line.
    ForEachLine(record, [&](std::string_view line) {
        const std::string_view value = FieldValue(line);
        switch (FieldNumber(line)) {
            case 1:
                contact.surname = value;
                break;
            case 2:
                contact.givenName = value;
                break;
            case 3:
                contact.birthDate = ReadDayCount(value);
                break;
            case 4:
                contact.birthdayNotice = NoticeOn(line);
                break;
            case 5:
                contact.telephone = value;
                break;
            case 6:
                contact.mobile = value;
                break;
            case 7:
                contact.fax = value;
                break;
            case 8:
                contact.email = value;
                break;
            case 9:
                contact.address = value;
                break;
            case 10:
                contact.website = value;
                break;
            case 11:
                contact.note = value;
                break;
            default:
                break;
        }
        return true;
    });
    return contact;
}

std::string BirthdayKeyOf(int64_t dayCount) {
    // 0 is checked first as the no-date marker; any other count is split into month and day by
    // DecodeDate.
    if (dayCount == 0) return {};
    const DateParts parts = DecodeDate(static_cast<DateTime>(dayCount));
    return BirthdayKeyOf(parts.month, parts.day);
}

ContactSummary SummaryFromRecord(int32_t number, std::string_view record) {
    ContactSummary summary;
    summary.Number = number;
    // met counts only lines with field numbers 1 to 7, and reading stops once seven have been met,
    // so later lines such as the notes are not looked at.
    int met = 0;
    ForEachLine(record, [&](std::string_view line) {
        const std::string_view value = FieldValue(line);
        switch (FieldNumber(line)) {
            case 1:
                // Surname and a blank, then the given name: a missing given name leaves a trailing
                // blank, and a repeated field 1 is appended again.
                summary.Name.append(value).append(" ");
                break;
            case 2:
                summary.Name.append(value);
                break;
            case 3:
                summary.BirthdayKey = BirthdayKeyOf(ReadDayCount(value));
                break;
            case 4:
                summary.BirthdayNotice = NoticeOn(line);
                break;
            case 5:
                summary.Telephone = value;
                break;
            case 6:
                summary.Mobile = value;
                break;
            case 7:
                summary.Fax = value;
                break;
            default:
                return true;
        }
        return ++met < 7;
    });
    // Cut only after every line has been read, so the 50-byte limit applies to the joined name.
    summary.Name = Utf8Cut(summary.Name, kSummaryNameBytes);
    summary.Telephone = Utf8Cut(summary.Telephone, kSummaryNumberBytes);
    summary.Mobile = Utf8Cut(summary.Mobile, kSummaryNumberBytes);
    summary.Fax = Utf8Cut(summary.Fax, kSummaryNumberBytes);
    return summary;
}

ContactSummary SummaryOf(int32_t number, const Contact& contact) {
    ContactSummary summary;
    summary.BirthdayKey = BirthdayKeyOf(contact.birthDate);
    summary.Number = number;
    summary.Name = Utf8Cut(contact.surname + " " + contact.givenName, kSummaryNameBytes);
    summary.Telephone = Utf8Cut(contact.telephone, kSummaryNumberBytes);
    summary.Mobile = Utf8Cut(contact.mobile, kSummaryNumberBytes);
    summary.Fax = Utf8Cut(contact.fax, kSummaryNumberBytes);
    summary.BirthdayNotice = contact.birthdayNotice;
    return summary;
}

}  // namespace agendix
