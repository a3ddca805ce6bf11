#include <gtest/gtest.h>

#include <string>

#include "core/agenda/NoteText.h"

namespace agendix {
namespace {

TEST(NoteText, EveryLineEndsWithCrLfAndComesBack) {
    const struct {
        const char* memo;
        const char* stored;
    } cases[] = {
        {"", ""},
        {"a", "a\r\n"},
        {"riga uno\nriga due", "riga uno\r\nriga due\r\n"},
        {"a\n", "a\r\n\r\n"},  // an empty last line is kept
        {"\n\nx  ", "\r\n\r\nx  \r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NoteToStoredText(c.memo), c.stored);
        EXPECT_EQ(StoredTextToNote(c.stored), c.memo);
    }
    // Line ends of other systems read as line ends.
    EXPECT_EQ(NoteToStoredText("a\r\nb\rc"), "a\r\nb\r\nc\r\n");
    // Text stored by others without a last line end.
    EXPECT_EQ(StoredTextToNote("a\r\nb"), "a\nb");
}

TEST(NoteText, LimitCountsStoredBytesAndKeepsCharactersWhole) {
    const std::string x998(998, 'x');
    EXPECT_EQ(LimitNoteText(x998, 1000), x998);  // 998 + CR LF
    EXPECT_EQ(LimitNoteText(x998 + "y", 1000), x998);
    // A line break takes two bytes.
    const std::string lines = std::string(500, 'a') + "\n" + std::string(500, 'b');
    EXPECT_EQ(LimitNoteText(lines, 1000), std::string(500, 'a') + "\n" + std::string(496, 'b'));
    // "è" is two bytes: with 997 before it the stored text would be 1001 bytes.
    const std::string x997(997, 'x');
    EXPECT_EQ(LimitNoteText(x997 + "\xC3\xA8", 1000), x997);
    EXPECT_EQ(LimitNoteText(std::string(996, 'x') + "\xC3\xA8", 1000),
              std::string(996, 'x') + "\xC3\xA8");
    for (const std::string& memo : {std::string(3000, 'z'), lines + lines})
        EXPECT_LE(NoteToStoredText(LimitNoteText(memo, 1000)).size(), 1000u);
}

}  // namespace
}  // namespace agendix
