// vCard 4.0 lines as a vCard 3.0 peer takes them, above all inline photos.
#include <gtest/gtest.h>

#include "core/interchange/VCard.h"
#include "core/interchange/VCardVersion.h"

namespace agendix {
namespace {

std::string Card(const std::string& version, const std::string& line) {
    // Wraps one content line in a minimal CR LF card, so input and expected output differ only in
    // VERSION and that line.
    return "BEGIN:VCARD\r\nVERSION:" + version + "\r\nFN:Anna\r\n" + line + "\r\nEND:VCARD\r\n";
}

TEST(VCardVersion, FourPointZeroLinesAreWrittenAsThreePointZeroTakesThem) {
    struct Case {
        const char* in;
        const char* out;
    };
    // For 3.0, a data: URI becomes ENCODING=b plus the upper-cased subtype as TYPE, appended after
    // any existing parameters and keeping the group. An octet-stream key gets no TYPE, a plain URI
    // gains VALUE=uri, and PREF=1 turns into the type pref.
    const Case cases[] = {
        {"PHOTO:data:image/jpeg;base64,/9j/4AAQ", "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQ"},
        // As a 3.0 server stores a 4.0 photo: its separators escaped.
        {"PHOTO:data:image/jpeg\\;base64\\,/9j/4AAQ", "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQ"},
        {"item1.LOGO;X-A=1:data:image/png;base64,QUJD",
         "item1.LOGO;X-A=1;ENCODING=b;TYPE=PNG:QUJD"},
        {"PHOTO;MEDIATYPE=image/gif:data:image/gif;base64,R0lG", "PHOTO;ENCODING=b;TYPE=GIF:R0lG"},
        {"KEY:data:application/octet-stream;base64,AAEC", "KEY;ENCODING=b:AAEC"},
        {"PHOTO:https://example.com/anna.jpg", "PHOTO;VALUE=uri:https://example.com/anna.jpg"},
        {"PHOTO;MEDIATYPE=image/png:https://example.com/a.png",
         "PHOTO;TYPE=PNG;VALUE=uri:https://example.com/a.png"},
        {"TEL;TYPE=cell;PREF=1:+39 06 111", "TEL;TYPE=cell,pref:+39 06 111"},
        {"EMAIL;PREF=1:anna@example.com", "EMAIL;TYPE=pref:anna@example.com"},
        // Already 3.0, or nothing of 4.0 in it: as it was.
        {"PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQ", "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQ"},
        {"PHOTO;VALUE=uri:https://example.com/a.jpg", "PHOTO;VALUE=uri:https://example.com/a.jpg"},
        {"NOTE:data:image/jpeg;base64\\,x", "NOTE:data:image/jpeg;base64\\,x"},
        {"TEL;TYPE=\"cell,voice\":+39", "TEL;TYPE=\"cell,voice\":+39"},
    };
    for (const Case& c : cases) {
        // VCardTextIn converts a whole card text. For V3 it rewrites VERSION and the 4.0-only
        // forms, while for V4 the text must come back byte for byte.
        EXPECT_EQ(VCardTextIn(Card("4.0", c.in), VCardVersion::V3), Card("3.0", c.out)) << c.in;
        EXPECT_EQ(VCardTextIn(Card("4.0", c.in), VCardVersion::V4), Card("4.0", c.in)) << c.in;
    }
}

TEST(VCardVersion, ALongPhotoIsFoldedAndReadsBackTheSame) {
    ContactCard card;
    card.uid = "anna@here";
    card.formattedName = "Anna Bianchi";
    card.familyName = "Bianchi";
    std::string data;
    for (int k = 0; k < 400; ++k) data += "ABCD";
    card.extra.push_back("PHOTO:data:image/jpeg;base64," + data);
    const std::string text = WriteContactsIn({card}, VCardVersion::V3);
    // The photo is 1600 characters, 400 times four, which forces many folds. Every physical line
    // must still be at most 75 octets.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - start, 75u);
        start = end + 2;
    }
    const ContactParse back = ParseContacts(text);
    ASSERT_EQ(back.cards.size(), 1u);
    // Reading the 3.0 text gives back the card as built, so parsing undoes ENCODING=b and restores
    // the data: URI line in extra.
    EXPECT_EQ(back.cards[0], card);
}

TEST(VCardVersion, OnlyFourPointZeroNamesVersionFour) {
    EXPECT_EQ(VCardVersionNamed("4.0"), VCardVersion::V4);
    // Only the exact string "4.0" selects V4. Anything else, empty or a bare "4" included, falls
    // back to V3.
    for (const char* name : {"3.0", "", "2.1", "4"})
        EXPECT_EQ(VCardVersionNamed(name), VCardVersion::V3);
}

}  // namespace
}  // namespace agendix
