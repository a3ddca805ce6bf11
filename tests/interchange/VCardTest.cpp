/*
 * Drives ParseContacts and WriteContacts over fixture files and inline text. Parsing returns cards
 * plus two lists of messages. Problems name skipped cards or rejected input, and warnings name
 * values kept but not understood. Properties with no field of their own land verbatim in extra.
 * Writing produces vCard 4.0 with CR LF endings and folded long lines. Several tests parse the
 * written text again and require the same cards, so reader and writer must stay inverse to each
 * other.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/interchange/VCard.h"

namespace agendix {
namespace {

std::string ReadFixture(const std::string& name) {
    // Binary mode keeps CR LF and CR CR LF endings exactly as stored, so the parser sees them. A
    // file that cannot be opened yields an empty string.
    std::ifstream in(std::string(AGENDIX_SOURCE_DIR) + "/tests/interchange/data/" + name,
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    // Exact whole-line match, so a kept property must agree in group prefix, parameters and value.
    for (const std::string& one : lines)
        if (one == line) return true;
    return false;
}

std::string AllText(const std::vector<std::string>& messages) {
    std::string all;
    // One message per line, so a failed expectation prints every problem or warning at once.
    for (const std::string& m : messages) all += m + "\n";
    return all;
}

using Types = std::vector<std::string>;

TEST(VCard, PhoneExportInVersion21WithQuotedPrintable) {
    std::string text = ReadFixture("phone21.vcf");
    // The fixture must still hold CR LF endings, or the parser's handling of them would go
    // untested.
    ASSERT_NE(text.find("\r\n"), std::string::npos);
    ContactParse parse = ParseContacts(text);
    EXPECT_TRUE(parse.problems.empty()) << AllText(parse.problems);
    EXPECT_TRUE(parse.warnings.empty()) << AllText(parse.warnings);
    ASSERT_EQ(parse.cards.size(), 2u);

    const ContactCard& rossi = parse.cards[0];
    EXPECT_EQ(rossi.familyName, "Ròssi");
    EXPECT_EQ(rossi.givenName, "Niccolò");
    EXPECT_EQ(rossi.formattedName, "Niccolò Ròssi");
    ASSERT_EQ(rossi.phones.size(), 3u);
    // The third field is the group, empty when the property had no prefix. Types compare as an
    // ordered list.
    EXPECT_EQ(rossi.phones[0], (ContactPhone{"+39 333 1234567", Types{"cell", "voice"}, ""}));
    EXPECT_EQ(rossi.phones[1], (ContactPhone{"06 1234567", Types{"home"}, ""}));
    EXPECT_EQ(rossi.phones[2], (ContactPhone{"06 7654321", Types{"work", "fax"}, ""}));
    ASSERT_EQ(rossi.emails.size(), 1u);
    EXPECT_EQ(rossi.emails[0], (ContactEmail{"niccolo@example.it", Types{"home"}, ""}));
    ASSERT_EQ(rossi.addresses.size(), 1u);
    EXPECT_EQ(rossi.addresses[0].street, "Via dei Mille 12");
    EXPECT_EQ(rossi.addresses[0].locality, "Roma");
    EXPECT_EQ(rossi.addresses[0].postalCode, "00185");
    EXPECT_EQ(rossi.addresses[0].country, "Italia");
    EXPECT_EQ(rossi.addresses[0].types, Types{"home"});
    EXPECT_EQ(rossi.note, "Prima riga\nSeconda riga, con il soft break del quoted-printable.");
    // ContactBirthday is year, month, day. The tests below use year 0 for a birthday given without
    // a year.
    EXPECT_EQ(rossi.birthday, (ContactBirthday{1975, 4, 15}));
    // An inline photo has no field of its own, so it survives in extra as one unfolded line.
    EXPECT_TRUE(Contains(
        rossi.extra,
        "PHOTO:data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgICAgMCAgI"
        "DAwMDBAYEBAQEBQYFBQUFBQYIBgcHBwcHCAgJCQoJCQgICgoLCwsLCg0NDQ0NDQ0NDQ0NDQ0ND/2Q=="));
    // The input has no UID, so the card gets one beginning with "agendix-". rfind at position 0 is
    // a prefix test.
    EXPECT_EQ(rossi.uid.rfind("agendix-", 0), 0u);  // phones write no UID

    const ContactCard& muller = parse.cards[1];
    EXPECT_EQ(muller.familyName, "Müller");  // ISO-8859-1 in quoted-printable
    EXPECT_EQ(muller.givenName, "Jürgen");
    EXPECT_EQ(muller.formattedName, "Jürgen Müller");  // ISO-8859-1 bytes as they are
    ASSERT_EQ(muller.phones.size(), 1u);
    EXPECT_EQ(muller.phones[0].types, (Types{"cell", "pref"}));
    // An unknown X- property stays in extra with its value untouched, trailing empty fields
    // included.
    EXPECT_TRUE(Contains(muller.extra,
                         "X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;Jogi;1;;;;;;;;;;;;;"));
}

TEST(VCard, AppleExportInVersion30WithGroupsAndABirthdayWithoutYear) {
    ContactParse parse = ParseContacts(ReadFixture("apple30.vcf"));
    EXPECT_TRUE(parse.problems.empty()) << AllText(parse.problems);
    EXPECT_TRUE(parse.warnings.empty()) << AllText(parse.warnings);
    ASSERT_EQ(parse.cards.size(), 1u);
    const ContactCard& c = parse.cards[0];
    // A UID present in the file is kept as given, unlike the generated one above.
    EXPECT_EQ(c.uid, "6E3A1C2B-9F8D-4E7A-B1C2-D3E4F5A6B7C8");
    EXPECT_EQ(c.familyName, "Bianchi");
    EXPECT_EQ(c.givenName, "Giulia");
    EXPECT_EQ(c.additionalNames, "Maria");
    EXPECT_EQ(c.prefixes, "Dott.");
    EXPECT_EQ(c.formattedName, "Dott. Giulia Maria Bianchi");
    ASSERT_EQ(c.emails.size(), 1u);
    EXPECT_EQ(c.emails[0].types, (Types{"internet", "work", "pref"}));
    ASSERT_EQ(c.phones.size(), 2u);
    // A grouped property keeps its prefix in group, and one without TYPE gets an empty type list.
    EXPECT_EQ(c.phones[1], (ContactPhone{"+39 02 555 0101", Types{}, "item1"}));
    ASSERT_EQ(c.addresses.size(), 1u);
    EXPECT_EQ(c.addresses[0].region, "MI");
    EXPECT_EQ(c.addresses[0].group, "item2");
    ASSERT_EQ(c.urls.size(), 1u);
    EXPECT_EQ(c.urls[0], (ContactUrl{"https://studiobianchi.it", Types{"pref"}, "item3"}));
    EXPECT_EQ(c.note, "Incontrata alla fiera, 2019.\nPreferisce le e-mail.");
    EXPECT_EQ(c.birthday, (ContactBirthday{0, 4, 15}));
    // Companion lines kept in extra retain their group prefix, which the writer puts back out
    // beside the matching property.
    EXPECT_TRUE(Contains(c.extra, "item1.X-ABLabel:Studio"));
    EXPECT_TRUE(Contains(c.extra, "ORG:Studio Bianchi;"));
    EXPECT_TRUE(Contains(c.extra, "X-SOCIALPROFILE;type=twitter:https://twitter.com/giuliab"));
    EXPECT_TRUE(Contains(
        c.extra,
        "PHOTO:data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgICAgMCAgI"
        "DAwMDBAYEBAQEBQYFBQUFBQYIBgcHBwcHCAgJCQoJCQgICgoLCwsLCg0NDQ0NDQ0NDQ0NDQ0ND/2Q=="));
}

TEST(VCard, Version40KeepsWhatItDoesNotUse) {
    ContactParse parse = ParseContacts(ReadFixture("contacts40.vcf"));
    EXPECT_TRUE(parse.problems.empty()) << AllText(parse.problems);
    ASSERT_EQ(parse.cards.size(), 1u);
    const ContactCard& c = parse.cards[0];
    EXPECT_EQ(c.uid, "urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1");
    ASSERT_EQ(c.phones.size(), 1u);
    // The 4.0 PREF=1 parameter shows up as the type pref. The writer turns it back into PREF=1, as
    // the exact output further down shows.
    EXPECT_EQ(c.phones[0], (ContactPhone{"+39-06-5550123", Types{"voice", "home", "pref"}, ""}));
    EXPECT_EQ(c.birthday, (ContactBirthday{0, 4, 15}));
    // Each property without a field must be kept verbatim. The streamed line names the missing one
    // on failure.
    for (const char* line :
         {"ANNIVERSARY:20100612", "GENDER:M", "LANG;PREF=1:it", "CATEGORIES:amici,calcetto",
          "REV:20240101T120000Z",
          "PHOTO:data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
          "+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="})
        EXPECT_TRUE(Contains(c.extra, line)) << line;
}

TEST(VCard, BirthdaysAsExportersWriteThem) {
    const struct {
        const char* line;
        bool read;
        ContactBirthday expected;
    } cases[] = {
        {"BDAY:19850415", true, {1985, 4, 15}},
        {"BDAY:1985-04-15", true, {1985, 4, 15}},
        {"BDAY;VALUE=date:1985-04-15T00:00:00Z", true, {1985, 4, 15}},
        {"BDAY:--0415", true, {0, 4, 15}},
        {"BDAY:--04-15", true, {0, 4, 15}},
        {"BDAY:--0229", true, {0, 2, 29}},
        {"BDAY;X-APPLE-OMIT-YEAR=1604:1604-02-29", true, {0, 2, 29}},
        {"BDAY:2023-02-29", false, {}},
        {"BDAY:19851315", false, {}},
        {"BDAY;VALUE=text:circa 1800", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Every card gets an FN, so the card itself is always accepted and only the BDAY line
        // varies.
        ContactParse parse = ParseContacts(std::string("BEGIN:VCARD\nVERSION:4.0\nFN:A\n") +
                                           c.line + "\nEND:VCARD\n");
        ASSERT_EQ(parse.cards.size(), 1u);
        // Accepted forms include basic and extended dates, and a date-time whose time is dropped.
        // The year-less --MMDD forms read as year 0, and so does a year that its omit-year
        // parameter names. 29 February is accepted without a year but rejected in 2023, and month
        // 13 is rejected.
        if (c.read) {
            EXPECT_EQ(parse.cards[0].birthday, c.expected);
            EXPECT_TRUE(parse.warnings.empty());
        } else {
            // A rejected birthday leaves the field empty and keeps the original line in extra, so
            // writing loses nothing. It also adds exactly one warning.
            EXPECT_FALSE(parse.cards[0].birthday.has_value());
            EXPECT_TRUE(Contains(parse.cards[0].extra, c.line));
            EXPECT_EQ(parse.warnings.size(), 1u);
        }
    }
}

TEST(VCard, BrokenCardsAreNamedAndTheRestIsRead) {
    const struct {
        const char* name;
        std::string text;
        size_t cards;
        const char* problem;
    } cases[] = {
        {"truncated", "BEGIN:VCARD\nFN:Uno\nEND:VCARD\nBEGIN:VCARD\nFN:Due\nTEL:12", 1,
         "Contact at line 4 (\"Due\") skipped: the text ends before its END:VCARD."},
        {"lost END", "BEGIN:VCARD\nFN:Uno\nBEGIN:VCARD\nFN:Due\nEND:VCARD\n", 1,
         "Contact at line 1 (\"Uno\") skipped: it has no END:VCARD before the next BEGIN:VCARD."},
        {"nothing in it", "BEGIN:VCARD\nVERSION:3.0\nORG:Ditta\nEND:VCARD\n", 0,
         "Contact at line 1 skipped: it has no name, telephone or e-mail."},
        {"not contacts", "Caro Mario,\nti scrivo.\n", 0,
         "The text holds no contacts: it has no BEGIN:VCARD."},
        {"empty", "", 0, "The address book file is empty."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContactParse parse = ParseContacts(c.text);
        EXPECT_EQ(parse.cards.size(), c.cards);
        ASSERT_EQ(parse.problems.size(), 1u) << AllText(parse.problems);
        EXPECT_EQ(parse.problems[0], c.problem);
    }

    // A megabyte of photo and fifty of noise.
    std::string photo(1 << 20, 'A');
    ContactParse parse = ParseContacts(
        "BEGIN:VCARD\nVERSION:4.0\nFN:A\nPHOTO:data:image/png;base64," + photo + "\nEND:VCARD\n");
    ASSERT_EQ(parse.cards.size(), 1u);
    // The kept PHOTO line is the data plus its 28-character prefix "PHOTO:data:image/png;base64,",
    // so nothing was cut.
    EXPECT_EQ(parse.cards[0].extra.at(0).size(), photo.size() + 28);
    // 50 MiB of 0xFF bytes that hold no card. The test only requires that parsing returns with no
    // cards.
    parse = ParseContacts(std::string(50u << 20, '\xFF'));
    EXPECT_TRUE(parse.cards.empty());
}

TEST(VCard, WritesVersion40AndReadsItBackUnchanged) {
    for (const char* name : {"phone21.vcf", "apple30.vcf", "contacts40.vcf"}) {
        SCOPED_TRACE(name);
        ContactParse first = ParseContacts(ReadFixture(name));
        std::string written = WriteContacts(first.cards);
        ContactParse again = ParseContacts(written);
        EXPECT_TRUE(again.problems.empty()) << AllText(again.problems);
        EXPECT_TRUE(again.warnings.empty()) << AllText(again.warnings);
        // Round trip: cards from each fixture, written and read again, must compare equal field by
        // field, extra included.
        EXPECT_EQ(again.cards, first.cards);
        EXPECT_EQ(written.find("VERSION:2.1"), std::string::npos);
        EXPECT_EQ(written.find("VERSION:3.0"), std::string::npos);
    }
    // The exact text fixes the writer's order: UID, FN, N, phones, e-mails, URLs, addresses, note,
    // birthday, then extra lines. The note's comma and newline are escaped. The PHOTO line folds
    // at 75 octets: its 29-character prefix plus 46 data characters fill the first line, and the
    // next line is a space plus 74.
    std::string written = WriteContacts(ParseContacts(ReadFixture("apple30.vcf")).cards);
    EXPECT_EQ(
        written,
        "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:6E3A1C2B-9F8D-4E7A-B1C2-D3E4F5A6B7C8\r\n"
        "FN:Dott. Giulia Maria Bianchi\r\nN:Bianchi;Giulia;Maria;Dott.;\r\n"
        "TEL;TYPE=cell,voice;PREF=1:+39 347 000 1111\r\nitem1.TEL:+39 02 555 0101\r\n"
        "EMAIL;TYPE=internet,work;PREF=1:giulia@studiobianchi.it\r\n"
        "item3.URL;PREF=1:https://studiobianchi.it\r\n"
        "item2.ADR;TYPE=work;PREF=1:;;Corso Como 5;Milano;MI;20154;Italia\r\n"
        "NOTE:Incontrata alla fiera\\, 2019.\\nPreferisce le e-mail.\r\nBDAY:--0415\r\n"
        "ORG:Studio Bianchi;\r\nTITLE:Architetto\r\nitem1.X-ABLabel:Studio\r\n"
        "item2.X-ABADR:it\r\nitem3.X-ABLabel:_$!<HomePage>!$_\r\n"
        "PHOTO:data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgICAgMCAg\r\n"
        " IDAwMDBAYEBAQEBQYFBQUFBQYIBgcHBwcHCAgJCQoJCQgICgoLCwsLCg0NDQ0NDQ0NDQ0NDQ0N\r\n"
        " D/2Q==\r\nX-SOCIALPROFILE;type=twitter:https://twitter.com/giuliab\r\nEND:VCARD\r\n");
}

TEST(VCard, ACardMadeHereNamesItselfFromItsName) {
    ContactCard card;
    card.familyName = "Neri";
    card.givenName = "Paolo";
    card.phones.push_back({"333 444", {"cell"}, ""});
    card.birthday = ContactBirthday{1990, 12, 1};
    // The card has no FN or UID. FN is composed from given and family name, no UID line is
    // written, and N gets empty additional names, prefixes and suffixes. A full birthday goes out
    // in basic YYYYMMDD form.
    EXPECT_EQ(WriteContacts({card}),
              "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Paolo Neri\r\nN:Neri;Paolo;;;\r\n"
              "TEL;TYPE=cell:333 444\r\nBDAY:19901201\r\nEND:VCARD\r\n");
}

// Every physical line of a written card: a content line, or the fold of one.
void ExpectValidLines(const std::string& written) {
    // A missing final CR LF stops only this helper, since ASSERT_NE returns from it. Each line
    // must hold no stray CR or LF, and must either start with a fold space or contain a content
    // line's colon.
    std::size_t at = 0;
    while (at < written.size()) {
        const std::size_t end = written.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "the text does not end in CR LF";
        const std::string line = written.substr(at, end - at);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a raw break in: " << line;
        EXPECT_TRUE(line.starts_with(" ") || line.find(':') != std::string::npos) << line;
        at = end + 2;
    }
}

TEST(VCard, OutlookQuotedPrintableLabelsGoOutAsValidLines) {
    ContactParse first = ParseContacts(ReadFixture("outlook21.vcf"));
    EXPECT_TRUE(first.problems.empty()) << AllText(first.problems);
    ASSERT_EQ(first.cards.size(), 1u);
    const std::string written = WriteContacts(first.cards);
    ExpectValidLines(written);
    // Label values whose quoted-printable text held line breaks go out with the breaks escaped as
    // \n. Their repeated TYPE parameters stay as they were.
    EXPECT_NE(
        written.find("\r\nLABEL;TYPE=WORK;TYPE=PREF:Via Roma 1\\nMilano, MI 20121\\nItalia\r\n"),
        std::string::npos)
        << written;
    EXPECT_NE(written.find("\r\nLABEL;TYPE=HOME:Piazza Libertà 7\\nMonza\r\n"), std::string::npos);

    // Read again, every line of the labels is there, and a second round changes nothing.
    ContactParse again = ParseContacts(written);
    EXPECT_TRUE(again.problems.empty()) << AllText(again.problems);
    EXPECT_TRUE(again.warnings.empty()) << AllText(again.warnings);
    ASSERT_EQ(again.cards.size(), 1u);
    EXPECT_EQ(again.cards[0].extra, first.cards[0].extra);
    // A second write must be byte-identical to the first, so escaping is never applied twice.
    EXPECT_EQ(WriteContacts(again.cards), written);

    // A line kept by an earlier version with the breaks still in it goes out valid too.
    ContactCard old = first.cards[0];
    // Written raw, this CR LF would leave "Lodi" as a line with no colon, which ExpectValidLines
    // rejects. The writer must escape it.
    old.extra.push_back("LABEL;TYPE=OTHER:Casella postale 12\r\nLodi");
    ExpectValidLines(WriteContacts({old}));
}

TEST(VCard, IphoneCardsWithCrCrLfLineEndsReadCleanly) {
    const std::string text = ReadFixture("iphone-crcrlf.vcf");
    // The fixture must really end its lines in CR CR LF. The clean values below show the extra CR
    // is taken as part of the break.
    ASSERT_NE(text.find("\r\r\n"), std::string::npos);
    ContactParse parse = ParseContacts(text);
    EXPECT_TRUE(parse.problems.empty()) << AllText(parse.problems);
    EXPECT_TRUE(parse.warnings.empty()) << AllText(parse.warnings);
    ASSERT_EQ(parse.cards.size(), 1u);
    const ContactCard& rossi = parse.cards[0];
    EXPECT_EQ(rossi.familyName, "Rossi");
    EXPECT_EQ(rossi.givenName, "Mario");
    EXPECT_EQ(rossi.formattedName, "Mario Rossi");
    ASSERT_EQ(rossi.phones.size(), 2u);
    EXPECT_EQ(rossi.phones[0], (ContactPhone{"+39 06 1112223", Types{"pref"}, "item1"}));
    EXPECT_EQ(rossi.phones[1], (ContactPhone{"+39 333 4445566", Types{"cell", "voice"}, ""}));
    ASSERT_EQ(rossi.emails.size(), 1u);
    EXPECT_EQ(rossi.emails[0].address, "mario@idraulica.example");
    EXPECT_EQ(rossi.note, "Chiamare dopo le 14\nChiuso il lunedì");
    EXPECT_EQ(rossi.birthday, (ContactBirthday{1978, 9, 21}));
    EXPECT_TRUE(Contains(rossi.extra, "ORG:Idraulica Rossi;"));
    const std::string written = WriteContacts(parse.cards);
    ExpectValidLines(written);
    // Written back, the lines use plain CR LF and the full birthday in basic form.
    EXPECT_NE(written.find("\r\nFN:Mario Rossi\r\n"), std::string::npos);
    EXPECT_NE(written.find("\r\nBDAY:19780921\r\n"), std::string::npos);
}

}  // namespace
}  // namespace agendix
