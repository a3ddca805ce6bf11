// Byte-limited fields: an edit keeps what the field held and adds only what fits, cut between
// UTF-8 characters.
#include <gtest/gtest.h>

#include <string>

#include "core/ui/ByteLimit.h"

namespace agendix {
namespace {

const std::string kFullTitle = "0123456789012345678901234567890123456789";  // 40 bytes
const std::string kE = "\xC3\xA8";                                          // "è", 2 bytes
const std::string kEuro = "\xE2\x82\xAC";                                   // "€", 3 bytes

// The Lines form counts each line end as CR LF and adds one after the last line, while the Plain
// form counts the bytes as they are.
TEST(ByteLimit, StoredBytesOfMemosCountEveryLineEndAsCrLf) {
    EXPECT_EQ(StoredBytes("", StoredForm::Lines), 0u);
    EXPECT_EQ(StoredBytes("a", StoredForm::Lines), 3u);        // a CR LF
    EXPECT_EQ(StoredBytes("a\nb", StoredForm::Lines), 6u);     // a CR LF b CR LF
    EXPECT_EQ(StoredBytes("a\r\nb", StoredForm::Lines), 6u);   // the same
    EXPECT_EQ(StoredBytes(kE + "\n", StoredForm::Lines), 6u);  // è CR LF CR LF
    EXPECT_EQ(StoredBytes(kE + "\n", StoredForm::Plain), 3u);
}

TEST(ByteLimit, EditsKeepWhatWasThereAndAddOnlyWhatFits) {
    struct Case {
        const char* name;
        std::string before, after;
        std::size_t max;
        StoredForm form;
        std::string text;
        std::size_t caret;
        bool cut;
    };
    // Each case gives the text before and after an edit. The edit is kept whole if it fits;
    // otherwise only as much of the inserted part as fits is kept, and cut reports the loss. For
    // example, 36 bytes before and a limit of 40 leave room for XYZW only, and the caret goes to
    // 40. In the last case, 998 d plus the closing CR LF is exactly 1000 stored bytes.
    const Case cases[] = {
        {"key at the start of a full title", kFullTitle, "X" + kFullTitle, 40, StoredForm::Plain,
         kFullTitle, 0, true},
        {"paste in the middle of a full title", kFullTitle,
         kFullTitle.substr(0, 5) + "XYZ" + kFullTitle.substr(5), 40, StoredForm::Plain, kFullTitle,
         5, true},
        {"paste cut to the room left", std::string(36, 'a'), std::string(36, 'a') + "XYZWV", 40,
         StoredForm::Plain, std::string(36, 'a') + "XYZW", 40, true},
        {"paste cut before a character that does not fit whole", std::string(38, 'a'),
         std::string(38, 'a') + "x" + kEuro + "y", 40, StoredForm::Plain,
         std::string(38, 'a') + "x", 39, true},
        {"two-byte character with one byte of room", std::string(39, 'a'),
         std::string(39, 'a') + kE, 40, StoredForm::Plain, std::string(39, 'a'), 39, true},
        {"multi-byte text typed before multi-byte text", kE + kE, kEuro + kE + kE, 6,
         StoredForm::Plain, kE + kE, 0, true},
        {"the same character again: it fits", "ab", "abb", 3, StoredForm::Plain, "abb", 3, false},
        {"a selection replaced by a longer paste", "abcdef", "aXYZWf", 6, StoredForm::Plain,
         "aXYZWf", 5, false},
        {"a selection replaced by a paste too long", "abcdef", "aXYZWVUf", 6, StoredForm::Plain,
         "aXYZWf", 5, true},
        {"deleting from a text over the limit", std::string(50, 'a'), std::string(45, 'a'), 40,
         StoredForm::Plain, std::string(45, 'a'), 45, false},
        {"memo: a line break costs two bytes", std::string(995, 'd'),
         std::string(995, 'd') + "\n\n", 1000, StoredForm::Lines, std::string(995, 'd') + "\n", 996,
         true},
        {"memo: the first character of an empty memo brings its line end", "",
         std::string(1000, 'd'), 1000, StoredForm::Lines, std::string(998, 'd'), 998, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LimitedEdit edit = LimitEdit(c.before, c.after, c.max, c.form);
        EXPECT_EQ(edit.text, c.text);
        EXPECT_EQ(edit.caret, c.caret);
        EXPECT_EQ(edit.cut, c.cut);
        // The result never stores more than max or what the field already held, whichever is
        // larger. A text already over the limit may stay over but never grows.
        EXPECT_LE(StoredBytes(edit.text, c.form), std::max(c.max, StoredBytes(c.before, c.form)));
    }
}

TEST(ByteLimit, FittingInsertionNeverSplitsACharacter) {
    const std::string text = kE + "a" + kEuro + kE;  // 2 + 1 + 3 + 2 bytes
    // expected[room] is the longest prefix of text whose characters fit whole into room bytes.
    // Room 1 gives an empty string, because the first character takes 2 bytes.
    const std::string expected[] = {
        "", "", kE, kE + "a", kE + "a", kE + "a", kE + "a" + kEuro, kE + "a" + kEuro, text};
    for (std::size_t room = 0; room <= 8; ++room) {
        SCOPED_TRACE(room);
        EXPECT_EQ(std::string(FittingInsertion("", text, "", room)), expected[room]);
        // "xx" before and "yy" after take 4 bytes, so room + 4 leaves the same room as the first
        // call.
        EXPECT_EQ(std::string(FittingInsertion("xx", text, "yy", room + 4)), expected[room]);
    }
    // When the text around the insertion is already over the limit, nothing is inserted.
    EXPECT_EQ(std::string(FittingInsertion(std::string(41, 'a'), "b", "", 40)), "");
}

}  // namespace
}  // namespace agendix
