// The one converter between stored UTF-8 and the windows' strings.
#include "gui/ui/TextConversion.h"

#include <gtest/gtest.h>

#include <string>

namespace agendix {
namespace {

struct Case {
    const char* name;
    std::string stored;
    std::wstring shown;
};

// Valid sequences decode; every byte outside one shows as its Latin-1 character, never vanishes.
TEST(TextConversionTest, StoredBytesShowAsText) {
    const Case cases[] = {
        {"empty", "", L""},
        {"ascii", "Dentista alle 9", L"Dentista alle 9"},
        {"utf8", "Caff\xC3\xA8 \xE2\x82\xAC 5 \xF0\x9F\x8E\x82", L"Caff\u00E8 \u20AC 5 \U0001F382"},
        {"latin1", "Caff\xE8 con Anna", L"Caff\u00E8 con Anna"},
        {"mixed", "\xC3\xA8 e \xE8", L"\u00E8 e \u00E8"},
        {"cut sequence", "ab\xE2\x82", L"ab\u00E2\u0082"},
        {"lone continuation", "\x80x", L"\u0080x"},
        {"overlong", "\xC0\xAF", L"\u00C0\u00AF"},
        {"surrogate", "\xED\xA0\x80", L"\u00ED\u00A0\u0080"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", L"\u00F4\u0090\u0080\u0080"},
        {"embedded NUL", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToWx(c.stored).ToStdWstring(), c.shown);
    }
}

TEST(TextConversionTest, ValidTextGoesBackByteForByte) {
    const std::string stored = "Riunione: \xC3\xA0 \xE2\x82\xAC \xF0\x9F\x8E\x82\r\nfine";
    EXPECT_EQ(FromWx(ToWx(stored)), stored);
    // A Latin-1 text is stored back as UTF-8.
    EXPECT_EQ(FromWx(ToWx("Caff\xE8")), "Caff\xC3\xA8");
}

}  // namespace
}  // namespace agendix
