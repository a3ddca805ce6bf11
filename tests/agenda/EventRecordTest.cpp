/*
 * Checks the fixed 1080-byte event record byte by byte and its round trip through decoding. It
 * also checks how title and description are cut to their byte capacity without splitting a UTF-8
 * sequence, the text forms of day keys, event ids and archive paths, and the short excerpt taken
 * from a day's notes.
 */
#include "core/agenda/EventRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/agenda/DayStore.h"

namespace agendix {
namespace {

// Encodes into a zero-filled vector of kEventRecordSize bytes, so bytes the encoder does not write
// read as zero and every offset can be indexed.
std::vector<uint8_t> Encoded(const EventRecord& record) {
    std::vector<uint8_t> bytes(kEventRecordSize);
    EncodeEventRecord(record, bytes.data());
    return bytes;
}

TEST(EventRecordLayout, FieldsLieAtTheirOffsets) {
    EventRecord record;
    record.Id.assign("0307-03-2003");
    record.Start = 2.0;  // 00 00 00 00 00 00 00 40
    record.End = 0.5;    // 00 00 00 00 00 00 E0 3F
    record.Done = 1;
    record.Notify = 1;
    // 0x0102 makes the byte order visible: offset 34 must get 0x02 and offset 35 0x01, low byte
    // first.
    record.Advance = 0x0102;
    record.Title.assign("Cena");
    record.Description.assign("riga\r\n");
    const std::vector<uint8_t> b = Encoded(record);

    // The sizes add up to 1080: 1 count byte and 12 id bytes, 3 zero bytes up to offset 16, two
    // 8-byte doubles, Done, Notify, 2 bytes of Advance, 1 count byte and 40 title bytes, 1000
    // description bytes and 3 zero bytes.
    ASSERT_EQ(b.size(), 1080u);
    // The id is length-prefixed: one count byte, then its text.
    EXPECT_EQ(b[0], 12);
    EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 13), "0307-03-2003");
    EXPECT_EQ(b[13] | b[14] | b[15], 0);
    const std::vector<uint8_t> start = {0, 0, 0, 0, 0, 0, 0, 0x40};
    const std::vector<uint8_t> end = {0, 0, 0, 0, 0, 0, 0xE0, 0x3F};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 16, b.begin() + 24), start);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 24, b.begin() + 32), end);
    EXPECT_EQ(b[32], 1);
    EXPECT_EQ(b[33], 1);
    EXPECT_EQ(b[34], 0x02);
    EXPECT_EQ(b[35], 0x01);
    EXPECT_EQ(b[36], 4);
    EXPECT_EQ(std::string(b.begin() + 37, b.begin() + 41), "Cena");
    // The title holds up to 40 bytes (37 to 76), and the unused ones stay zero.
    for (int k = 41; k < 77; ++k) EXPECT_EQ(b[k], 0) << k;
    EXPECT_EQ(std::string(b.begin() + 77, b.begin() + 83), "riga\r\n");
    // The description has no count byte and fills all 1000 of its bytes with spaces after the
    // text.
    for (int k = 83; k < 1077; ++k) ASSERT_EQ(b[k], ' ') << k;
    EXPECT_EQ(b[1077], 0);
    EXPECT_EQ(b[1078] | b[1079], 0);

    const EventRecord back = DecodeEventRecord(b.data());
    EXPECT_EQ(back.Id.str(), "0307-03-2003");
    EXPECT_EQ(back.Title.str(), "Cena");
    EXPECT_EQ(back.Advance, 0x0102);
    EXPECT_EQ(back.End, 0.5);
}

TEST(EventRecordLayout, TextsAreCutInBytesOnCharacterBoundaries) {
    struct Case {
        std::string text;
        std::size_t titleBytes;
    } cases[] = {
        {std::string(45, 'a'), 40},
        {std::string(39, 'a') + "\xC3\xA8", 39},  // "è" would straddle byte 40
        {std::string(38, 'a') + "\xC3\xA8"
                                "b",
         40},                                         // "è" ends exactly at byte 40
        {std::string(38, 'a') + "\xE2\x82\xAC", 38},  // "€" needs three bytes
    };
    for (const Case& c : cases) {
        EventRecord record;
        record.Title.assign(c.text);
        // The cut keeps at most 40 bytes and never a partial character: 39 plus a two-byte letter
        // would need 41, so 39 are kept; 38 plus two fills exactly 40 and the trailing "b" goes;
        // 38 plus a three-byte character would need 41, so 38 are kept.
        EXPECT_EQ(record.Title.view().size(), c.titleBytes) << c.text;
        EXPECT_EQ(record.Title.str(), c.text.substr(0, c.titleBytes));
    }

    EventRecord record;
    record.Description.assign(std::string(999, 'x') + "\xC3\xA8");
    // 999 bytes plus a two-byte letter would be 1001, so the letter is dropped and byte 999 is
    // padding; a longer ASCII text is cut at exactly 1000.
    EXPECT_EQ(record.Description.view().substr(0, 999), std::string(999, 'x'));
    EXPECT_EQ(record.Description.view()[999], ' ');
    record.Description.assign(std::string(1200, 'y'));
    EXPECT_EQ(record.Description.view(), std::string(1000, 'y'));
}

TEST(DayNaming, KeysIdsAndArchivePaths) {
    const DateTime march7 = EncodeDate(2003, 3, 7);
    EXPECT_EQ(DayKey(7, 3, 2003), "07-03-2003");
    // Adding 0.75 moves the time later within the same day, and the key does not change.
    EXPECT_EQ(DayKey(march7 + 0.75), "07-03-2003");
    EXPECT_EQ(DayKeyFromDateText("07/03/2003"), "07-03-2003");
    EXPECT_EQ(DayKeyFromDateText("07.03.2003"), "07-03-2003");
    // An id is a zero-padded two-digit number followed by the day key; the prefix and day key
    // functions split it after two characters, whatever those characters are.
    EXPECT_EQ(MakeEventId(3, march7), "0307-03-2003");
    EXPECT_EQ(MakeEventId(12, march7), "1207-03-2003");
    EXPECT_EQ(EventRefPrefix("0307-03-2003"), "03");
    EXPECT_EQ(EventRefDayKey("xx07-03-2003"), "07-03-2003");

    const std::string dayDir = "/home/anna/agendix/day/";
    struct Case {
        std::string text, path;
    } cases[] = {
        {"07-03-2003", "/home/anna/agendix/day/07-03-2003.day"},
        {"07-03-2003.day", "/home/anna/agendix/day/07-03-2003.day"},
        {dayDir + "07-03-2003", "/home/anna/agendix/day/07-03-2003.day"},
        {"/data/day/07-03-2003.day", "/data/day/07-03-2003.day"},
        {"rel/day/07-03-2003", "rel/day/07-03-2003.day"},
    };
    // Only what is missing is added: a bare key gets the folder and the extension, a name with the
    // extension gets the folder, and a text that already has a path keeps it.
    for (const Case& c : cases) EXPECT_EQ(DayArchivePath(dayDir, c.text), c.path) << c.text;
    // A folder whose name holds ".day" does not stand in for the extension.
    EXPECT_EQ(DayArchivePath("/home/x.day/day/", "07-03-2003"), "/home/x.day/day/07-03-2003.day");
}

TEST(NotesExcerpt, WorkedExamples) {
    struct Case {
        std::string notes, excerpt;
    } cases[] = {
        {"Riunione ore 9\r\nportare i documenti\r\n", "Riunione ore 9..."},
        {"<B>Compleanno</B> di Anna e dei suoi amici", "Compleanno di Anna e dei "},
        {"<i>Cena</I> da <u>Luca</U>\r\n", "Cena da Luca..."},
        {"  \r\n \r\n\r\n", ""},
        {"\r\n\r\n", ""},
        {"\r\nUna riga sola\r\n", "Una riga sola..."},
        {"   Rientro dalle ferie previsto\r\naltro\r\n", "Rientro dalle ferie previ..."},
        {"", ""},
        {"breve", "breve"},
        // 13 two-byte letters are 26 bytes; the cut at 25 must not split the last one.
        {"\xC3\xA0\xC3\xA0\xC3\xA0\xC3\xA0\xC3\xA0\xC3\xA0\xC3\xA0\xC3\xA0\xC3\xA0\xC3\xA0\xC3\xA0"
         "\xC3\xA0\xC3\xA0",
         "\xC3\xA0\xC3\xA0\xC3\xA0\xC3\xA0\xC3\xA0\xC3\xA0\xC3\xA0\xC3\xA0\xC3\xA0\xC3\xA0\xC3\xA0"
         "\xC3\xA0"},
    };
    // By these cases, angle-bracket tags and leading blanks are dropped, blank lines are skipped,
    // and the first line with text is cut to 25 bytes. "..." is added only when that line ended
    // with a line break: the 25-byte cut of a text without a break has none.
    for (const Case& c : cases) EXPECT_EQ(NotesExcerpt(c.notes), c.excerpt) << c.notes;
}

}  // namespace
}  // namespace agendix
