/*
 * Checks the two byte-to-text decoders. FromWindows1252UnlessUtf8 passes valid UTF-8 through
 * unchanged; for any other input it rereads every byte as Windows-1252 and adds a note saying so.
 * FromUtf16 decodes UTF-16 marked by a byte order mark, and also unmarked little-endian text. It
 * leaves other text alone and reports broken input in problem instead of returning text.
 */
#include "core/interchange/TextDecoding.h"

#include <gtest/gtest.h>

#include <string>

namespace agendix {
namespace {

TEST(TextDecoding, Utf8IsTakenAsItIsAndAnythingElseAsWindows1252) {
    const struct {
        std::string bytes;
        std::string text;
        bool converted;
    } cases[] = {
        {"Caff\xC3\xA8", "Caffè", false},
        {"\xF0\x9F\x8E\x82 festa", "🎂 festa", false},
        {"Caff\xE8", "Caffè", true},
        {"5 \x80 \x96 ok", "5 € – ok", true},
        {"\x81\x8D", "\xC2\x81\xC2\x8D", true},  // undefined in Windows-1252: as ISO-8859-1
        {"\xC0\x80", "À€", true},                // an overlong NUL is no UTF-8
        {"\xED\xA0\x80", "í\u00A0€", true},      // nor is a surrogate
        {"end \xE2\x82", "end â‚", true},        // nor a cut sequence
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const DecodedText decoded = FromWindows1252UnlessUtf8(c.bytes);
        EXPECT_EQ(decoded.text, c.text);
        EXPECT_EQ(decoded.note, c.converted ? "read as Windows-1252" : "");
        // Every result must be valid UTF-8. This holds for the cases rejected as UTF-8 too,
        // because each of their bytes is converted, and none is copied through.
        EXPECT_TRUE(IsValidUtf8(decoded.text));
    }
}

TEST(TextDecoding, Utf16WithOrWithoutItsByteOrderMark) {
    const struct {
        std::string bytes;
        std::string text;
        std::string note;
        std::string problem;
    } cases[] = {
        {std::string("\xFF\xFEO\0K\0", 6), "OK", "read as UTF-16 (little-endian)", ""},
        {std::string("\xFE\xFF\0O\0K", 6), "OK", "read as UTF-16 (big-endian)", ""},
        {std::string("B\0E\0", 4), "BE", "read as UTF-16 (little-endian)", ""},
        {std::string("\xFF\xFE\x3C\xD8\x82\xDF", 6), "🎂", "read as UTF-16 (little-endian)", ""},
        {std::string("\xFF\xFE\x3C\xD8", 4), "", "",
         "it is UTF-16 (little-endian) text with a broken character at byte 2"},
        {std::string("\xFE\xFF\0O\0", 5), "", "",
         "it is UTF-16 (big-endian) text cut in the middle of a character"},
        {"BEGIN:VCALENDAR", "BEGIN:VCALENDAR", "", ""},
    };
    // A failed decode leaves text and note empty and fills only problem. Its byte offset counts
    // from the start of the input, mark included, so the lone unit after the two-byte mark is at
    // byte 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + c.problem);
        const DecodedText decoded = FromUtf16(c.bytes);
        EXPECT_EQ(decoded.text, c.text);
        EXPECT_EQ(decoded.note, c.note);
        EXPECT_EQ(decoded.problem, c.problem);
    }
}

}  // namespace
}  // namespace agendix
