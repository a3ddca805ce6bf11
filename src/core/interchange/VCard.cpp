/*
 * Reads vCard 2.1, 3.0 and 4.0 text into ContactCard records and writes them out again as vCard
 * 4.0. ParseContacts walks the text line by line, skips everything outside BEGIN:VCARD and
 * END:VCARD, joins the continuation lines of quoted-printable and base64 values, and hands each
 * content line with its raw text to a CardReader. CardReader::Take undoes encodings and character
 * sets, fills the card's fields from the first N, FN, UID and NOTE, the first valid BDAY and every
 * TEL, EMAIL, URL and ADR, and keeps any other line in the card's extra list. After END:VCARD the
 * card is checked, named and given a UID if it lacks one. WriteContacts turns the fields and the
 * extra lines back into 4.0 lines.
 */
#include "core/interchange/VCard.h"

#include <iconv.h>

#include <algorithm>
#include <cstdio>

#include "core/interchange/ContentLine.h"

namespace agendix {
namespace {

// Checks byte structure only: each lead byte says how many continuation bytes follow (0 to 3), and
// each continuation must match 10xxxxxx. For "\xC3\xA9", 0xC3 >> 5 is 6, so one extra byte
// follows, and 0xA9 & 0xC0 is 0x80, so it passes.
bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Lead bytes 0xC0 and 0xC1 are refused, as is a lead whose continuation bytes would run
        // past the end; the (extra == 0) term keeps this test false for plain ASCII.
        if (extra < 0 || (extra == 1 && c < 0xC2) || i + extra >= text.size() + (extra == 0))
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// Converts with the C library's iconv; false when it does not know the character set or the
// bytes are not in it.
bool ToUtf8(std::string_view bytes, const std::string& charset, std::string& out) {
    iconv_t converter = iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    // Four output bytes per input byte plus four is enough for any character that takes at least
    // one input byte, so one iconv call can convert everything; 3 input bytes get a 16-byte
    // buffer.
    out.assign(bytes.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    std::size_t done = iconv(converter, &in, &inLeft, &to, &toLeft);
    iconv_close(converter);
    // A count of -1 means iconv stopped on bytes it could not convert; out then holds a partial
    // result that callers ignore because false is returned.
    if (done == static_cast<std::size_t>(-1)) return false;
    // toLeft is the unused tail of the buffer, so only the converted bytes are kept.
    out.resize(out.size() - toLeft);
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Turns each "=" followed by two hex digits, in either case, into that byte; any other "=" is
// kept. "=C3=A9" gives the two bytes C3 A9, while "=G1" stays three characters.
std::string DecodeQuotedPrintable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // i + 2 < size makes sure both digits exist, so an "=" in the last two positions is copied
        // literally.
        if (text[i] == '=' && i + 2 < text.size()) {
            int high = HexValue(text[i + 1]);
            int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Each CR LF pair, lone CR and lone LF becomes a backslash followed by n, so "a", CR, LF, "b"
// turns into four characters and the value stays on one line.
std::string BreaksEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\\n";
        } else if (text[i] == '\n') {
            out += "\\n";
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Only ASCII letters change; other bytes, UTF-8 included, pass through.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A parameter with an empty name is a 2.1 bare value; the first one equal to word, ignoring case,
// is returned.
const ContentLine::Parameter* FindBare(const ContentLine& line, std::string_view word) {
    for (const ContentLine::Parameter& p : line.params)
        if (p.name.empty() && EqualsIgnoringCase(p.value, word)) return &p;
    return nullptr;
}

// Both ENCODING=QUOTED-PRINTABLE and the bare 2.1 marker count.
bool IsQuotedPrintable(const ContentLine& line) {
    const std::string* encoding = line.Find("ENCODING");
    return (encoding && EqualsIgnoringCase(*encoding, "QUOTED-PRINTABLE")) ||
           FindBare(line, "QUOTED-PRINTABLE");
}

// ENCODING=BASE64, ENCODING=B and the bare 2.1 BASE64 all count.
bool IsBase64(const ContentLine& line) {
    const std::string* encoding = line.Find("ENCODING");
    return (encoding &&
            (EqualsIgnoringCase(*encoding, "BASE64") || EqualsIgnoringCase(*encoding, "B"))) ||
           FindBare(line, "BASE64");
}

// Lower-case TYPE values: "TYPE=cell,voice", "TYPE=CELL;TYPE=VOICE", 2.1's bare "CELL", 4.0's
// PREF=1.
std::vector<std::string> TypesOf(const ContentLine& line) {
    std::vector<std::string> types;
    // Splits on unescaped commas, lower-cases each entry and drops empty entries and repeats,
    // keeping first-seen order.
    auto add = [&](std::string_view value) {
        for (std::string_view one : SplitUnescaped(value, ',')) {
            std::string type = Lower(one);
            if (!type.empty() && std::find(types.begin(), types.end(), type) == types.end())
                types.push_back(type);
        }
    };
    for (const ContentLine::Parameter& p : line.params) {
        // PREF adds "pref" whatever its value; bare encoding words are left out since they are not
        // types.
        if (p.name == "TYPE")
            add(p.value);
        else if (p.name == "PREF")
            add("pref");
        else if (p.name.empty() && !EqualsIgnoringCase(p.value, "QUOTED-PRINTABLE") &&
                 !EqualsIgnoringCase(p.value, "BASE64") && !EqualsIgnoringCase(p.value, "8BIT") &&
                 !EqualsIgnoringCase(p.value, "7BIT"))
            add(p.value);
    }
    // "pref" last: it is written as PREF=1 after the TYPE list and read back there.
    auto pref = std::find(types.begin(), types.end(), "pref");
    // Moving pref to the end keeps the rest in order: "TYPE=PREF,cell;TYPE=voice" collects pref,
    // cell, voice and returns cell, voice, pref.
    if (pref != types.end()) std::rotate(pref, pref + 1, types.end());
    return types;
}

// The media type of inline binary: TYPE=JPEG, or 2.1's bare "JPEG".
std::string MimeOfBinary(const ContentLine& line) {
    const std::string* type = line.Find("TYPE");
    // Without a TYPE, the last bare value other than BASE64 is used, since the loop does not stop
    // at a match.
    if (!type)
        for (const ContentLine::Parameter& p : line.params)
            if (p.name.empty() && !EqualsIgnoringCase(p.value, "BASE64")) type = &p.value;
    if (!type) return "application/octet-stream";
    std::string t = Lower(*type);
    // A full media type such as "image/PNG" comes back lower-cased; a bare "JPEG" becomes
    // "image/jpeg", and any other word gives application/octet-stream.
    if (t.find('/') != std::string::npos) return t;
    if (t == "jpeg" || t == "jpg") return "image/jpeg";
    if (t == "png" || t == "gif" || t == "bmp" || t == "tiff") return "image/" + t;
    return "application/octet-stream";
}

// A date as vCard writes a birthday; false when it is none.
bool ReadBirthday(const ContentLine& line, ContactBirthday& out) {
    std::string digits;
    std::string_view value = line.value;
    // Anything from a T on is a time and is ignored, so "1980-05-17T00:00:00" is read as its date.
    std::size_t t = value.find_first_of("Tt");
    if (t != std::string_view::npos) value = value.substr(0, t);
    // A leading "--" marks the form without year: "--0517" is month 5, day 17.
    bool noYear = value.substr(0, 2) == "--";
    if (noYear) value.remove_prefix(2);
    // Only digits and hyphens may appear; hyphens are dropped, so "1980-05-17" and "19800517" both
    // give the digits 19800517.
    for (char c : value) {
        if (c >= '0' && c <= '9')
            digits.push_back(c);
        else if (c != '-')
            return false;
    }
    // out is filled before the range checks below, so on false it may hold a partial date; Take
    // uses it only on true.
    out = {};
    // Four digits without year are MMDD and eight with year are YYYYMMDD; any other count, such as
    // "1980-05", is no birthday.
    if (noYear && digits.size() == 4) {
        out.month = std::stoi(digits.substr(0, 2));
        out.day = std::stoi(digits.substr(2, 2));
    } else if (!noYear && digits.size() == 8) {
        out.year = std::stoi(digits.substr(0, 4));
        out.month = std::stoi(digits.substr(4, 2));
        out.day = std::stoi(digits.substr(6, 2));
        // Apple writes a birthday without year as that year with this parameter.
        if (const std::string* omit = line.Find("X-APPLE-OMIT-YEAR"))
            if (*omit == digits.substr(0, 4)) out.year = 0;
    } else {
        return false;
    }
    // February allows 29 here so a yearless February 29 passes; the leap-year test below applies
    // only when a year is known.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (out.month < 1 || out.month > 12 || out.day < 1 || out.day > days[out.month - 1])
        return false;
    if (out.year != 0) {
        bool leap = (out.year % 4 == 0 && out.year % 100 != 0) || out.year % 400 == 0;
        // Year 0 means no year, so a stated year must be at least 1; 2023-02-29 fails and
        // 2024-02-29 passes.
        if (out.year < 1 || (out.month == 2 && out.day == 29 && !leap)) return false;
    }
    return true;
}

// Names over 40 bytes are cut to at most 40 plus "...", moving the cut back while it falls on a
// UTF-8 continuation byte so no character is split.
std::string ShortName(std::string_view name) {
    if (name.size() <= 40) return std::string(name);
    std::size_t cut = 40;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut)) + "...";
}

// The label is "Contact at line N", followed by the quoted, shortened FN, or else given plus
// family name, when either is non-empty.
std::string CardLabel(std::size_t lineNumber, const ContactCard& card) {
    std::string label = "Contact at line " + std::to_string(lineNumber);
    std::string name = card.formattedName;
    if (name.empty()) name = card.givenName + (card.givenName.empty() ? "" : " ") + card.familyName;
    if (!name.empty()) label += " (\"" + ShortName(name) + "\")";
    return label;
}

// The line of a property that vCard 4.0 cannot take as it was: encodings undone.
std::string RebuildLine(const ContentLine& line, const std::string& value) {
    // A group prefix such as item1 is written back in front of the name.
    std::string out = line.group.empty() ? line.name : line.group + "." + line.name;
    for (const ContentLine::Parameter& p : line.params) {
        // ENCODING and CHARSET are dropped because value arrives already decoded and in UTF-8.
        if (p.name == "ENCODING" || p.name == "CHARSET") continue;
        if (p.name.empty()) {
            if (EqualsIgnoringCase(p.value, "QUOTED-PRINTABLE") ||
                EqualsIgnoringCase(p.value, "BASE64"))
                continue;
            // Other bare 2.1 values become TYPE parameters, so "TEL;CELL" comes out as
            // "TEL;TYPE=CELL".
            out += ";TYPE=" + p.value;
            continue;
        }
        out += ";" + p.name + "=";
        // Values holding ";", ":" or "," are quoted so they are not read as separators.
        out += p.value.find_first_of(";:,") == std::string::npos ? p.value : "\"" + p.value + "\"";
    }
    return out + ":" + value;
}

// Collects one card while its lines arrive; the have flags let only the first N, FN, UID and NOTE
// and the first valid BDAY count, later copies going to extra.
struct CardReader {
    ContactCard card;
    std::vector<std::string> warnings;
    bool haveN = false, haveFn = false, haveUid = false, haveNote = false, haveBirthday = false;

    // The value of a text property with its encoding and character set undone.
    std::string Decoded(const ContentLine& line, bool* changed) {
        // Quoted-printable is undone first because it yields bytes in the named character set,
        // which only then can be converted to UTF-8.
        std::string value = line.value;
        *changed = false;
        if (IsQuotedPrintable(line)) {
            // Its hard line breaks (=0D=0A) become the text escape: a value is one line.
            value = BreaksEscaped(DecodeQuotedPrintable(value));
            *changed = true;
        }
        const std::string* charset = line.Find("CHARSET");
        // UTF-8 and US-ASCII need no conversion.
        if (charset && !EqualsIgnoringCase(*charset, "UTF-8") &&
            !EqualsIgnoringCase(*charset, "US-ASCII")) {
            std::string converted;
            if (ToUtf8(value, *charset, converted)) {
                value = std::move(converted);
                *changed = true;
            } else {
                // On failure the value keeps its bytes and the card gets a warning; the
                // Windows-1252 fallback below may still convert it.
                warnings.push_back("its " + line.name + " is not in the character set \"" +
                                   ShortName(*charset) + "\" it names");
            }
        }
        // If even the Windows-1252 conversion fails, the value is returned with its bytes
        // unchanged.
        if (!IsValidUtf8(value)) {
            // Old phones write their own code page without saying so.
            std::string converted;
            if (ToUtf8(value, "WINDOWS-1252", converted)) {
                value = std::move(converted);
                *changed = true;
            }
        }
        return value;
    }

    // raw is the line as read with its continuation lines joined; it is kept verbatim in extra
    // when nothing was decoded and rebuilt through RebuildLine when changed is set.
    void Take(const std::string& raw, const ContentLine& line) {
        bool changed = false;
        const std::string& name = line.name;
        // These framing lines are not stored; WriteContacts writes its own.
        if (name == "BEGIN" || name == "END" || name == "VERSION" || name == "PRODID") return;
        // Inline binary becomes a 4.0 data: URI: "PHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/..." turns
        // into "PHOTO:data:image/jpeg;base64,/9j/...".
        if (IsBase64(line)) {
            std::string data;
            // Spaces and tabs, as from indented continuation lines, are not base64 data.
            for (char c : line.value)
                if (c != ' ' && c != '\t') data.push_back(c);
            std::string value = "data:" + MimeOfBinary(line) + ";base64," + data;
            ContentLine without = line;
            // TYPE and bare values already went into the media type; ENCODING and the bare BASE64
            // are dropped by RebuildLine.
            std::erase_if(without.params, [](const ContentLine::Parameter& p) {
                return p.name == "TYPE" ||
                       (p.name.empty() && !EqualsIgnoringCase(p.value, "BASE64"));
            });
            card.extra.push_back(RebuildLine(without, value));
            return;
        }
        std::string value = Decoded(line, &changed);
        if (name == "N" && !haveN) {
            // Components split on unescaped ";" fill family, given, additional, prefixes and
            // suffixes in order; missing ones stay empty and any beyond five are ignored.
            std::vector<std::string_view> parts = SplitUnescaped(value, ';');
            std::string* fields[] = {&card.familyName, &card.givenName, &card.additionalNames,
                                     &card.prefixes, &card.suffixes};
            for (std::size_t i = 0; i < parts.size() && i < 5; ++i)
                *fields[i] = UnescapeText(parts[i]);
            haveN = true;
        } else if (name == "FN" && !haveFn) {
            card.formattedName = UnescapeText(value);
            haveFn = true;
        } else if (name == "UID" && !haveUid) {
            card.uid = UnescapeText(value);
            haveUid = true;
        } else if (name == "TEL") {
            std::string number = UnescapeText(value);
            // A tel: URI keeps only its number; the prefix match is case-sensitive.
            if (number.rfind("tel:", 0) == 0) number.erase(0, 4);
            card.phones.push_back({number, TypesOf(line), line.group});
        } else if (name == "EMAIL") {
            card.emails.push_back({UnescapeText(value), TypesOf(line), line.group});
        } else if (name == "URL") {
            card.urls.push_back({UnescapeText(value), TypesOf(line), line.group});
        } else if (name == "ADR") {
            // Same as N, with the seven address components.
            std::vector<std::string_view> parts = SplitUnescaped(value, ';');
            ContactAddress address;
            std::string* fields[] = {&address.poBox,    &address.extended, &address.street,
                                     &address.locality, &address.region,   &address.postalCode,
                                     &address.country};
            for (std::size_t i = 0; i < parts.size() && i < 7; ++i)
                *fields[i] = UnescapeText(parts[i]);
            address.types = TypesOf(line);
            address.group = line.group;
            card.addresses.push_back(std::move(address));
        } else if (name == "NOTE" && !haveNote) {
            card.note = UnescapeText(value);
            // Quoted-printable notes carry their line ends as CR LF.
            for (std::size_t at = card.note.find("\r\n"); at != std::string::npos;
                 at = card.note.find("\r\n", at))
                card.note.erase(at, 1);
            haveNote = true;
        } else if (name == "BDAY" && !haveBirthday) {
            ContactBirthday birthday;
            if (ReadBirthday(line, birthday)) {
                card.birthday = birthday;
                haveBirthday = true;
            } else {
                // A BDAY that is no date is kept as a line of its own so it is written back and
                // not lost.
                warnings.push_back("its BDAY \"" + ShortName(value) +
                                   "\" is not a date, so it is kept aside");
                card.extra.push_back(changed ? RebuildLine(line, value) : raw);
            }
        } else {
            // Unknown properties and repeats of single-valued ones are kept; raw is used unless
            // decoding changed the value.
            card.extra.push_back(changed ? RebuildLine(line, value) : raw);
        }
    }
};

// Only the first 11 characters are compared, ignoring case.
bool IsBeginCard(std::string_view line) {
    return line.size() >= 11 && EqualsIgnoringCase(line.substr(0, 11), "BEGIN:VCARD");
}
bool IsEndCard(std::string_view line) {
    return line.size() >= 9 && EqualsIgnoringCase(line.substr(0, 9), "END:VCARD");
}

// TYPE=a,b and, for "pref", vCard 4.0's PREF=1.
std::string TypeParameter(const std::vector<std::string>& types) {
    std::string list;
    bool preferred = false;
    for (const std::string& type : types) {
        if (type == "pref") {
            preferred = true;
            continue;
        }
        // Empty types or ones holding ";", ":", "," or a quote are dropped so they cannot break
        // the parameter.
        if (type.empty() || type.find_first_of(";:,\"") != std::string::npos) continue;
        list += (list.empty() ? "" : ",") + type;
    }
    // {"cell", "pref"} gives ";TYPE=cell;PREF=1", {"pref"} alone gives ";PREF=1", and no types
    // give an empty string.
    return (list.empty() ? "" : ";TYPE=" + list) + (preferred ? ";PREF=1" : "");
}

std::string Grouped(const std::string& group, const char* name) {
    return group.empty() ? std::string(name) : group + "." + name;
}

// The modulo bounds each field so the text fits the buffer; year 1980, month 5, day 17 print as
// "19800517", and with year 0 as "--0517".
std::string BirthdayText(const ContactBirthday& b) {
    char text[16];
    if (b.year)
        std::snprintf(text, sizeof text, "%04d%02d%02d", b.year % 10000, b.month % 100,
                      b.day % 100);
    else
        std::snprintf(text, sizeof text, "--%02d%02d", b.month % 100, b.day % 100);
    return text;
}

}  // namespace

// The outer loop skips lines until BEGIN:VCARD; the inner loop reads one card and ends Closed, Cut
// or Interrupted, and only Closed cards that pass the checks below reach result.
ContactParse ParseContacts(std::string_view text) {
    ContactParse result;
    LineReader reader(text);
    std::string line, next;
    ContentLine parsed;
    bool sawCard = false;
    while (reader.Next(line)) {
        if (!IsBeginCard(line)) continue;
        sawCard = true;
        // The line number of BEGIN:VCARD names the card in its label.
        std::size_t at = reader.LineNumber();
        CardReader card;
        // hashed collects the card's lines from BEGIN on and is passed to StableUid when the card
        // has no UID.
        std::string hashed = line;
        enum { Open, Closed, Cut, Interrupted } state = Open;
        while (state == Open) {
            if (!reader.Next(line)) {
                state = Cut;
                break;
            }
            if (IsEndCard(line)) {
                state = Closed;
                break;
            }
            // A new BEGIN:VCARD before END is pushed back so the outer loop starts the next card
            // with it, while the open card is dropped.
            if (IsBeginCard(line)) {
                reader.PushBack();
                state = Interrupted;
                break;
            }
            if (line.empty()) continue;
            if (!SplitContentLine(line, parsed)) {
                card.warnings.push_back("a line that is not a content line was left out (\"" +
                                        ShortName(line) + "\")");
                continue;
            }
            // vCard 2.1 continues quoted-printable after a soft break "=" and base64 on lines of
            // their own, neither folded.
            if (IsQuotedPrintable(parsed)) {
                // While the value ends in a soft break "=", the "=" is dropped and the next line
                // appended, in both parsed.value and line; "ab=" then "cd" gives "abcd".
                while (!parsed.value.empty() && parsed.value.back() == '=' && reader.Next(next)) {
                    // A card boundary stops the joining even after a trailing "=", and is pushed
                    // back so it is still seen.
                    if (IsEndCard(next) || IsBeginCard(next)) {
                        reader.PushBack();
                        break;
                    }
                    parsed.value.pop_back();
                    parsed.value += next;
                    line.pop_back();
                    line += next;
                }
            } else if (IsBase64(parsed)) {
                // Base64 data runs on over following lines until a blank line, which is consumed,
                // or a line holding ":", which is pushed back as the next property.
                while (reader.Next(next)) {
                    if (next.empty() || next.find(':') != std::string::npos) {
                        if (!next.empty()) reader.PushBack();
                        break;
                    }
                    parsed.value += next;
                    line += next;
                }
            }
            // The joined line goes into hashed and to Take as one line.
            hashed += "\n" + line;
            card.Take(line, parsed);
        }
        std::string label = CardLabel(at, card.card);
        // Cards cut off by the end of the text or by the next BEGIN are reported as problems, not
        // returned.
        if (state == Cut) {
            result.problems.push_back(label + " skipped: the text ends before its END:VCARD.");
            continue;
        }
        if (state == Interrupted) {
            result.problems.push_back(label +
                                      " skipped: it has no END:VCARD before the next "
                                      "BEGIN:VCARD.");
            continue;
        }
        ContactCard& c = card.card;
        // A card needs a name, a phone or an e-mail; addresses, URLs or notes alone are not
        // enough.
        if (c.familyName.empty() && c.givenName.empty() && c.formattedName.empty() &&
            c.phones.empty() && c.emails.empty()) {
            result.problems.push_back(label + " skipped: it has no name, telephone or e-mail.");
            continue;
        }
        if (c.familyName.empty() && c.givenName.empty() && c.formattedName.empty()) {
            // Named by what it has, as an address book lists such a card.
            for (const std::string* part : {&c.prefixes, &c.additionalNames, &c.suffixes})
                if (!part->empty()) c.formattedName += (c.formattedName.empty() ? "" : " ") + *part;
            // At least one e-mail or phone exists here, since the check above would have skipped
            // the card, so index 0 is valid.
            if (c.formattedName.empty())
                c.formattedName = !c.emails.empty() ? c.emails[0].address : c.phones[0].number;
            // The label is rebuilt so messages name the card by its new FN.
            label = CardLabel(at, c);
        }
        if (c.uid.empty()) c.uid = StableUid(hashed);
        for (const std::string& warning : card.warnings)
            result.warnings.push_back(label + ": " + warning + ".");
        result.cards.push_back(std::move(c));
        // cards and labels are pushed together, so one index refers to the same card in both.
        result.labels.push_back(label);
    }
    // One problem covers the whole text when it had no BEGIN:VCARD at all.
    if (!sawCard)
        result.problems.push_back(text.empty() ? "The address book file is empty."
                                               : "The text holds no contacts: it has no "
                                                 "BEGIN:VCARD.");
    return result;
}

// Each card becomes BEGIN, VERSION:4.0, UID when set, FN, N, phones, e-mails, URLs, addresses,
// note, birthday and the kept extra lines, then END, each through AppendFolded.
std::string WriteContacts(const std::vector<ContactCard>& cards) {
    std::string out;
    for (const ContactCard& card : cards) {
        AppendFolded(out, "BEGIN:VCARD");
        AppendFolded(out, "VERSION:4.0");
        if (!card.uid.empty()) AppendFolded(out, "UID:" + EscapeText(card.uid));
        std::string formatted = card.formattedName;
        // FN is always written; it falls back to given plus family name, then the first e-mail,
        // then the first phone, and may still be empty.
        if (formatted.empty()) {
            formatted = card.givenName;
            if (!card.familyName.empty())
                formatted += (formatted.empty() ? "" : " ") + card.familyName;
        }
        if (formatted.empty() && !card.emails.empty()) formatted = card.emails[0].address;
        if (formatted.empty() && !card.phones.empty()) formatted = card.phones[0].number;
        AppendFolded(out, "FN:" + EscapeText(formatted));
        // N always carries all five components, empty ones as nothing between the separators.
        std::string n = "N:" + EscapeText(card.familyName) + ";" + EscapeText(card.givenName) +
                        ";" + EscapeText(card.additionalNames) + ";" + EscapeText(card.prefixes) +
                        ";" + EscapeText(card.suffixes);
        AppendFolded(out, n);
        for (const ContactPhone& phone : card.phones)
            AppendFolded(out, Grouped(phone.group, "TEL") + TypeParameter(phone.types) + ":" +
                                  EscapeText(phone.number));
        for (const ContactEmail& email : card.emails)
            AppendFolded(out, Grouped(email.group, "EMAIL") + TypeParameter(email.types) + ":" +
                                  EscapeText(email.address));
        for (const ContactUrl& url : card.urls)
            AppendFolded(out, Grouped(url.group, "URL") + TypeParameter(url.types) + ":" + url.url);
        for (const ContactAddress& a : card.addresses)
            AppendFolded(out, Grouped(a.group, "ADR") + TypeParameter(a.types) + ":" +
                                  EscapeText(a.poBox) + ";" + EscapeText(a.extended) + ";" +
                                  EscapeText(a.street) + ";" + EscapeText(a.locality) + ";" +
                                  EscapeText(a.region) + ";" + EscapeText(a.postalCode) + ";" +
                                  EscapeText(a.country));
        if (!card.note.empty()) AppendFolded(out, "NOTE:" + EscapeText(card.note));
        if (card.birthday) {
            AppendFolded(out, "BDAY:" + BirthdayText(*card.birthday));
        }
        // A line kept before quoted-printable breaks were escaped on reading may hold them.
        for (const std::string& extra : card.extra) AppendFolded(out, BreaksEscaped(extra));
        AppendFolded(out, "END:VCARD");
    }
    return out;
}

}  // namespace agendix
