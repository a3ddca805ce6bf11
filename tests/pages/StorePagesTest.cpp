// The week, day and address book pages over real day archives and a prepared contact list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/addressbook/AddressBook.h"
#include "core/agenda/DayStore.h"
#include "core/archive/Archive.h"
#include "core/pages/PageBuilders.h"
#include "core/platform/RegionalSettings.h"

namespace agendix {
namespace {

// What the pages say in place of what cannot be read (the tests run in Italian).
constexpr const char* kItalianUnreadableDay = "Impossibile leggere questo giorno.";
constexpr const char* kItalianUnreadableAddressBook = "Impossibile leggere la rubrica.";

const FixedRegionalSettings kItalian;

// Start and end are the same moment. The id joins the two-digit number to the date, as
// "0107-01-2004" shows for event 1 on 7 January 2004.
EventRecord MakeEvent(int number, DateTime day, int hour, int minute, const std::string& title,
                      bool done = false, bool notify = false, const std::string& description = "") {
    EventRecord event;
    event.Id.assign(MakeEventId(number, day));
    event.Start = day + EncodeTime(hour, minute, 0);
    event.End = event.Start;
    event.Title.assign(title);
    event.Description.assign(description);
    event.Done = done;
    event.Notify = notify;
    return event;
}

// Same folder setup as the repeat tests, plus a rubrica folder for the address book archive.
class StorePages : public ::testing::Test {
  protected:
    StorePages() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "agendix-pages-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make a temp folder";
        appDir_ = pattern + "/";
        std::filesystem::create_directories(appDir_ + "day");
        std::filesystem::create_directories(appDir_ + "rubrica");
        store_ = std::make_unique<DayStore>(appDir_);
        book_ = std::make_unique<AddressBook>(appDir_);
        book_->ListLoaded = true;  // the list below stands for the stored address book
    }
    // The store and the book are destroyed before the folder is removed, so removal comes after
    // anything they do at destruction.
    ~StorePages() override {
        store_.reset();
        book_.reset();
        std::error_code ec;
        std::filesystem::remove_all(appDir_, ec);
    }

    // The events replace whatever the store holds instead of adding to a loaded day. An empty list
    // or empty notes writes nothing of that part.
    void StoreDay(int day, int month, int year, std::vector<EventRecord> events,
                  const std::string& notes = "") {
        const std::string key = DayKey(day, month, year);
        if (!events.empty()) {
            store_->DayEvents = std::move(events);
            ASSERT_EQ(store_->SaveDayEvents(key), kDaySaved);
        }
        if (!notes.empty()) {
            Archive archive(store_->DayArchivePath(key));
            ASSERT_TRUE(archive.WriteEntryText("notes.dat", notes));
        }
    }

    // No repeat store is given, so these pages show stored events only.
    PageSources Sources() const { return PageSources{kItalian, store_.get(), book_.get()}; }

    LineList Week(int week, int year, const LineList& page, const LineList& eventItem = {},
                  const LineList& birthdayItem = {}) {
        LineList output;
        PageSize size;
        BuildWeekPage(week, year, page, eventItem, birthdayItem, output, size, Sources());
        return output;
    }

    LineList Day(int day, int month, int year, const LineList& page, const LineList& eventItem = {},
                 const LineList& birthdayItem = {}, PageSize* size = nullptr) {
        LineList output;
        PageSize ignored;
        BuildDayPage(day, month, year, page, eventItem, birthdayItem, output,
                     size ? *size : ignored, Sources());
        return output;
    }

    std::string appDir_;
    std::unique_ptr<DayStore> store_;
    std::unique_ptr<AddressBook> book_;
};

// BirthdayKey is the month followed by the day, two digits each: "0107" matches 7 January and
// "0309" matches 9 March.
ContactSummary Contact(int number, const std::string& name, const std::string& birthday = "",
                       bool notice = false, const std::string& telephone = "",
                       const std::string& mobile = "", const std::string& fax = "") {
    ContactSummary contact;
    contact.Number = number;
    contact.Name = name;
    contact.BirthdayKey = birthday;
    contact.BirthdayNotice = notice;
    contact.Telephone = telephone;
    contact.Mobile = mobile;
    contact.Fax = fax;
    return contact;
}

// ---- Week page -----------------------------------------------------------------------------

TEST_F(StorePages, WeekHeadingNamesOneOrTwoMonths) {
    // A week inside one month shows the long name with the year. Two months use short names, with
    // the year once if both months share it.
    struct Case {
        int week, year;
        const char* heading;
    };
    const Case cases[] = {
        {1, 2004, "Gennaio 2004"},          // 5 to 11 January: the separator goes too
        {4, 2004, "Gen - Feb 2004"},        // 26 January to 1 February
        {53, 2001, "Dic 2001 - Gen 2002"},  // 31 December 2001 to 6 January 2002
    };
    for (const Case& c : cases)
        EXPECT_EQ(Week(c.week, c.year, {"$MONTH1$ - $month2$"}), LineList{c.heading})
            << c.week << "/" << c.year;
    // With one month, $MONTH2$ is removed together with the text between it and the end of the
    // previous filled value, or the line start. Every $MONTH1$ here is filled.
    EXPECT_EQ(Week(1, 2004, {"<h1>$MONTH2$</h1>", "$MONTH1$, $MONTH1$ + $MONTH2$!"}),
              (LineList{"</h1>", "Gennaio 2004, Gennaio 2004!"}));
}

// $Dn and $DWn followed by one character give the day of the month and the short name of weekday
// n. Neighbour links cross years: week 53 of 2001 leads to week 1 of 2002, and week 52 of 2004
// leads to week 1 of 2005 because 2004 has 52 weeks.
TEST_F(StorePages, WeekNumbersDaysAndNeighbours) {
    struct Case {
        int week, year;
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {1, 2004, "$WEEKNR$: $D1x-$D7x $DW3x", "1: 5-11 Mer"},
        {53, 2001, "$N_WEEKx\"", "$C_WEEK,1,2002,x\""},
        {1, 2002, "$p_weekx\"", "$C_WEEK,53,2001,x\""},
        {52, 2004, "$N_WEEKx\"", "$C_WEEK,1,2005,x\""},
        {10, 2004, "$P_WEEKx\"|$N_WEEKy\"", "$C_WEEK,9,2004,x\"|$C_WEEK,11,2004,y\""},
        {0, 2004, "$D1x", "29"},  // week 0: the Monday before the first one
    };
    for (const Case& c : cases)
        EXPECT_EQ(Week(c.week, c.year, {c.line}), LineList{c.expected}) << c.line;
}

// A link removes the one character just before its $, whether a quote, a parenthesis or an x.
// $MESE1$ and $YEAR1$ give the week's first month and year, and $MESE2$ and $YEAR2$ its second.
TEST_F(StorePages, WeekLinksTakeTheCharacterBeforeThem) {
    EXPECT_EQ(Week(4, 2004, {"<a href=\"$C_MONTH,$MESE1$,$YEAR1$,x\">m</a>"}),
              LineList{"<a href=$C_MONTH,1,2004,x\">m</a>"});
    EXPECT_EQ(Week(53, 2001, {"($C_MONTH,$MESE1$-$MESE2$,$YEAR1$-$YEAR2$"}),
              LineList{"$C_MONTH,12-1,2001-2002"});
    // A day link fills "$GMA" n "$", "$MESE2$", "$YEAR1$" and "$YEAR2$" but not "$MESE1$".
    EXPECT_EQ(Week(53, 2001, {"<a href=x$C_DAY,$GMA3$,$MESE1$,$MESE2$,$YEAR2$,y\">3</a>"}),
              LineList{"<a href=$C_DAY,02-01-2002,$MESE1$,1,2002,y\">3</a>"});
    // Only the first link of each kind in a line.
    EXPECT_EQ(Week(1, 2004, {"'$C_DAY,$GMA1$\" '$C_DAY,$GMA2$\""}),
              LineList{"$C_DAY,05-01-2004\" '$C_DAY,$GMA2$\""});
}

// Wednesday gets only the birthday of the contact with the notice on, then the notes entry, then
// the events sorted by start time. A done event shows event_off.gif even when it notifies, a
// notifying event shows event_ring.gif, and any other shows event.gif.
TEST_F(StorePages, WeekDayItemsBirthdaysNotesAndEvents) {
    const DateTime wednesday = EncodeDate(2004, 1, 7);
    StoreDay(7, 1, 2004,
             {MakeEvent(2, wednesday, 14, 30, "Dentist", true, true),
              MakeEvent(1, wednesday, 9, 5, "Meeting", false, true),
              MakeEvent(3, wednesday, 18, 0, "Gym")},
             "Buy milk\r\nand bread\r\n");
    book_->Contacts = {Contact(3, "Rossi Anna", "0107", true),
                       Contact(4, "Verdi Bruno", "0107", false),  // notice off
                       Contact(5, "Neri Carla")};                 // no birth date

    const LineList output =
        Week(1, 2004, {"<td>$D3x</td><td><!--DAY3--></td>", "<!--DAY3-->", "[<!--DAY1-->]"},
             {"[$TIME$|$ICON$|$EVENT_TITLE$|$ID$]"}, {"(B $ID_RECORD$ $BDAY_NAME$)"});
    const std::string items = "(B 3 Rossi Anna)\r\n[Notes:|note.gif|" +
                              NotesExcerpt("Buy milk\r\nand bread\r\n") +
                              "|FF07-01-2004]\r\n"
                              "[09:05|event_ring.gif|Meeting|0107-01-2004]\r\n"
                              "[14:30|event_off.gif|Dentist|0207-01-2004]\r\n"
                              "[18:00|event.gif|Gym|0307-01-2004]\r\n";
    ASSERT_EQ(output.size(), 3u);
    EXPECT_EQ(output[0], "<td>7</td><td>" + items + "</td>");
    EXPECT_EQ(output[1], items);  // the marker twice gets the same day twice
    EXPECT_EQ(output[2], "[]");   // a day without anything
    // Reading a day that has no archive does not create one.
    EXPECT_FALSE(std::filesystem::exists(appDir_ + "day/05-01-2004.day"));
}

// On the week page each $ID$ takes the next event. The first item uses up both ids, and the second
// item, with no events left, keeps its placeholders.
TEST_F(StorePages, WeekItemPlaceholderTwicePassesToTheNextEvent) {
    const DateTime thursday = EncodeDate(2004, 1, 8);
    StoreDay(8, 1, 2004, {MakeEvent(1, thursday, 8, 0, "A"), MakeEvent(2, thursday, 9, 0, "B")});
    EXPECT_EQ(Week(1, 2004, {"<!--DAY4-->"}, {"[$ID$ $ID$]"}),
              LineList{"[0108-01-2004 0208-01-2004]\r\n[$ID$ $ID$]\r\n"});
}

// A title is escaped and copied as it is, so its markers and placeholders are never filled. The
// template's own $DW1x after the marker is still filled.
TEST_F(StorePages, WeekValuesAreShownLiterally) {
    const DateTime thursday = EncodeDate(2004, 1, 8);
    StoreDay(8, 1, 2004,
             {MakeEvent(1, thursday, 8, 0, "$DW1x <!--DAY2--> $ID$ $D1x"),
              MakeEvent(2, thursday, 9, 0, "second")});
    EXPECT_EQ(Week(1, 2004, {"<!--DAY4-->$DW1x"}, {"$EVENT_TITLE$ $ID$;"}),
              LineList{"$DW1x &lt;!--DAY2--&gt; $ID$ $D1x 0108-01-2004;\r\n"
                       "second 0208-01-2004;\r\nLun"});
}

// Builds a line of many copies of a unit, for the tests that follow.
std::string Repeated(const std::string& unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += unit;
    return text;
}

// A line made of a unit repeated thousands of times gives the unit's own output as many times.
TEST_F(StorePages, HostileWeekAndDayLinesAreFilledLikeASingleUnit) {
    const DateTime wednesday = EncodeDate(2004, 1, 7);
    StoreDay(7, 1, 2004, {MakeEvent(1, wednesday, 9, 5, "Meeting")}, "Buy milk\r\n");
    const char* const weekUnits[] = {
        "$MONTH1$ - $MONTH2$|",  // one month: the separator and the second name go
        "<td>$D3x $DW3x</td><td><!--DAY3--></td>",
        "<a href=\"$N_WEEKx\">n</a><a href=\"$P_WEEKx\">p</a>$WEEKNR$",
    };
    constexpr int kTimes = 4000;
    for (const char* unit : weekUnits) {
        SCOPED_TRACE(unit);
        const LineList once = Week(1, 2004, {unit}, {"[$TIME$ $EVENT_TITLE$]"});
        ASSERT_EQ(once.size(), 1u);
        // Each unit must contain something that gets filled; otherwise the comparison below would
        // prove nothing.
        ASSERT_NE(once[0], unit);
        // Filling must treat every copy alike, whether it is the first or the four-thousandth in
        // the line.
        EXPECT_EQ(Week(1, 2004, {Repeated(unit, kTimes)}, {"[$TIME$ $EVENT_TITLE$]"}),
                  LineList{Repeated(once[0], kTimes)});
    }
    const char* const dayUnits[] = {
        "$DAY$ $MONTH$ $DOW$ $DAY1$",
        "<ul><!--start events--></ul><p><!--start note--></p>",
        "<a href=\"$C_CWEEKx\">w</a><a href=\"$C_CMONTHx\">m</a>",
    };
    for (const char* unit : dayUnits) {
        SCOPED_TRACE(unit);
        const LineList once = Day(7, 1, 2004, {unit}, {"[$TIME$ $EVENT_TITLE$]"});
        ASSERT_EQ(once.size(), 1u);
        ASSERT_NE(once[0], unit);
        EXPECT_EQ(Day(7, 1, 2004, {Repeated(unit, kTimes)}, {"[$TIME$ $EVENT_TITLE$]"}),
                  LineList{Repeated(once[0], kTimes)});
    }
}

// ---- Day page ------------------------------------------------------------------------------

TEST_F(StorePages, DayPlaceholdersOf5January2004) {
    // $DAYn$ and $YEARn$ give the image name of the nth digit of the two-digit day or of the year.
    // $DAY$ is the date, and $MONTH$ is the bare month name. The size key line stays in the
    // output.
    const LineList output =
        Day(5, 1, 2004,
            {"$DAY1$ $day2$ $YEAR1$$year4$", "$DOW$, $Day$ ($MONTH$)",
             "<a href=\"$C_CWEEKx\">w</a> <a href=\"$c_cmonthx\">m</a>", "<!-- xsize=640 -->"});
    EXPECT_EQ(output,
              (LineList{"0.gif 5.gif 2.gif4.gif", "Lunedì, 05-01-2004 (Gennaio)",
                        "<a href=\"$C_WEEK,1,2004,x>w</a> <a href=\"$C_MONTH,1,2004,x>m</a>",
                        "<!-- xsize=640 -->"}));
}

// The week link uses the same week numbering, so 1 January 2004 links to week 52 of 2003, and 31
// December 2001 links to week 53.
TEST_F(StorePages, DayWeekLinkBeforeTheFirstMonday) {
    EXPECT_EQ(Day(1, 1, 2004, {"$C_CWEEKx"}), LineList{"$C_WEEK,52,2003,x"});
    EXPECT_EQ(Day(1, 1, 2001, {"$C_CWEEKx"}), LineList{"$C_WEEK,1,2001,x"});
    EXPECT_EQ(Day(31, 12, 2001, {"$C_CWEEKx"}), LineList{"$C_WEEK,53,2001,x"});
}

// Markers are matched without regard to case. Events come in time order, each item line ends in CR
// LF, and only the first $ID$ of an item is filled. Notes lines are joined with <br>, and the
// escaped "<!--bday -->" inside them is not taken as the birthday marker.
TEST_F(StorePages, DayEventsNotesAndBirthdays) {
    const DateTime day = EncodeDate(2004, 3, 9);
    StoreDay(9, 3, 2004,
             {MakeEvent(1, day, 10, 0, "Call", true, true, "Line one\r\n"),
              MakeEvent(2, day, 8, 15, "Train", false, false, "<b>bold</b>")},
             "x > y\r\n<a>\r\n<!--bday -->");
    book_->Contacts = {Contact(7, "Bianchi Luca", "0309", true),
                       Contact(8, "Gialli Sara", "0309", false)};
    const LineList output = Day(
        9, 3, 2004, {"<ul><!--start events--></ul>", "<p><!--START NOTE--></p>", "<!--bday -->"},
        {"<li><a href=\"$EVENT$ID$\">$TIME$ $EVENT_TITLE$</a><img src=\"$ICON$\"> $ID$",
         "<!--event text--></li>"},
        {"<b>$BDAY_NAME$</b> $ID_RECORD$/$ID_RECORD$"});
    ASSERT_EQ(output.size(), 3u);
    // The description is padded with spaces to 1000 characters counted on the typed text: "Line
    // one\r\n" is 10 characters and "<b>bold</b>" is 11, whatever its escaped length.
    const std::string spaces1 = std::string(1000 - 10, ' ');
    const std::string spaces2 = std::string(1000 - 11, ' ');
    EXPECT_EQ(output[0],
              "<ul><li><a href=\"$EVENT0209-03-2004\">08:15 Train</a><img src=\"event.gif\"> "
              "$ID$\r\n&lt;b&gt;bold&lt;/b&gt;" +
                  spaces2 +
                  "</li>\r\n"
                  "<li><a href=\"$EVENT0109-03-2004\">10:00 Call</a><img "
                  "src=\"event_off.gif\"> $ID$\r\nLine one\r\n" +
                  spaces1 + "</li>\r\n</ul>");
    // Shown as typed: no space is added after the entities.
    EXPECT_EQ(output[1], "<p>x &gt; y<br>&lt;a&gt;<br>&lt;!--bday --&gt;</p>");
    EXPECT_EQ(output[2], "<b>Bianchi Luca</b> 7/7\r\n");
}

// With no archive, every marker gives nothing and the size key is still read. 30 February is
// refused with PageError.
TEST_F(StorePages, DayWithoutArchiveIsStillProduced) {
    PageSize size{0, 0};
    EXPECT_EQ(Day(2, 2, 2004, {"[<!--start events-->|<!--start note-->|<!--bday -->]", "ysize=300"},
                  {"$TIME$"}, {"$BDAY_NAME$"}, &size),
              (LineList{"[||]", "ysize=300"}));
    EXPECT_EQ(size.Height, 300);
    EXPECT_FALSE(std::filesystem::exists(appDir_ + "day/02-02-2004.day"));
    EXPECT_THROW(Day(30, 2, 2004, {"x"}), PageError);
}

// ---- Address book page ---------------------------------------------------------------------

class AddressPage : public StorePages {
  protected:
    // The output starts with a stale line, which must not appear in any result, so the builder
    // replaces the output.
    LineList Address(const LineList& page, PageSize* size = nullptr) {
        LineList output{"stale"};
        PageSize ignored;
        BuildAddressPage(page, {"<h2>$LETTER$</h2>"},
                         {"<p>$NAME$|$ID_RECORD$|$TEL$|$CEL$|$FAX$|$SCAN$</p>"}, output,
                         size ? *size : ignored, Sources());
        return output;
    }
};

// Names sort without regard to case, so "anna" comes between Alberto and Bruno. A heading is the
// upper-cased first character, and for É that is the whole UTF-8 character. $SCAN$ is the first of
// telephone, mobile and fax that is not blank, so Alberto's all-space telephone gives way to 333.
TEST_F(AddressPage, GroupsContactsByInitialInNameOrder) {
    book_->Contacts = {Contact(3, "\xC3\x89mile Zola"), Contact(2, "anna Rossi", "", false, "0612"),
                       Contact(4, "Bruno $NAME$", "", false, "", "", "0700"),
                       Contact(5, "", "", false, "999"),  // no name: skipped
                       Contact(1, "Alberto Verdi", "", false, "   ", "333", "06")};
    PageSize size;
    // Every item ends in CR LF, and so does the marker's line: an empty line follows the list.
    const LineList output =
        Address({"<html>", "<!-- xsize=520 ysize=400 -->", "<!--START-->", "</html>"}, &size);
    EXPECT_EQ(output,
              (LineList{"<html>", "<!-- xsize=520 ysize=400 -->", "<h2>A</h2>",
                        "<p>Alberto Verdi|1|   |333|06|333</p>", "<p>anna Rossi|2|0612|||0612</p>",
                        "<h2>B</h2>", "<p>Bruno $NAME$|4|||0700|0700</p>", "<h2>\xC3\x89</h2>",
                        "<p>\xC3\x89mile Zola|3||||</p>", "", "</html>"}));
    EXPECT_EQ(size.Width, 520);
    EXPECT_EQ(size.Height, 400);
}

// Each marker in a line adds the whole list again. An empty book leaves only the empty line from
// the marker's CR LF, and an empty template gives no lines at all.
TEST_F(AddressPage, MarkerTwiceListsTwiceAndEmptyBookListsNothing) {
    book_->Contacts = {Contact(0, "Neri Ugo")};
    EXPECT_EQ(Address({"<!--START--><!--START-->"}),
              (LineList{"<h2>N</h2>", "<p>Neri Ugo|0||||</p>", "<h2>N</h2>",
                        "<p>Neri Ugo|0||||</p>", ""}));
    book_->Contacts.clear();
    EXPECT_EQ(Address({"<ul>", "<!--START-->", "</ul>"}), (LineList{"<ul>", "", "</ul>"}));
    EXPECT_TRUE(Address({}).empty());
}

TEST_F(AddressPage, MarkerThousandsOfTimesListsThatManyTimes) {
    book_->Contacts = {Contact(0, "Neri Ugo")};
    const LineList output = Address({Repeated("<!--START-->", 4000)});
    ASSERT_EQ(output.size(), 2u * 4000u + 1u);
    for (size_t i = 0; i + 1 < output.size(); i += 2) {
        ASSERT_EQ(output[i], "<h2>N</h2>") << i;
        ASSERT_EQ(output[i + 1], "<p>Neri Ugo|0||||</p>") << i;
    }
    EXPECT_EQ(output.back(), "");
}

// The address page reads the number after a key, past spaces and a quote. Digits in a line without
// a key set nothing.
TEST_F(AddressPage, SizeKeys) {
    PageSize size;
    Address({"<!-- xsize= 333 -->", "<p>ysize=\"200\"</p>"}, &size);
    EXPECT_EQ(size.Width, 333);
    EXPECT_EQ(size.Height, 200);

    size = PageSize{};
    Address({"<meta charset=\"utf-8\"> 1234", "<!--START-->"}, &size);
    EXPECT_EQ(size.Width, 0);  // no key, no request
    EXPECT_EQ(size.Height, 0);

    // A key with no number after it is refused, and the message names the template and the key.
    try {
        Address({"<!-- xsize= -->", "<!--START-->"});
        ADD_FAILURE() << "a key without a number was taken";
    } catch (const PageError& e) {
        EXPECT_NE(std::string(e.what()).find("address.htm"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("xsize="), std::string::npos) << e.what();
    }
}

// ---- User text that looks like markup ------------------------------------------------------

// Typed into a title, a description, the notes, a contact's name or number: the page shows it
// and runs none of it.
struct HostileText {
    const char* typed;
    const char* shown;
    const char* initial;  // the address book heading it falls under
};
// The shown column escapes &, <, >, double and single quotes as entities and leaves $ alone. Text
// already holding entities is escaped again. The initial column is the escaped first character
// that the address heading shows.
const HostileText kHostileTexts[] = {
    {"<img src=x onerror=location='$OPTIONS$'>",
     "&lt;img src=x onerror=location=&#39;$OPTIONS$&#39;&gt;", "&lt;"},
    {"<script>location=\"$C_START<x>\"</script>",
     "&lt;script&gt;location=&quot;$C_START&lt;x&gt;&quot;&lt;/script&gt;", "&lt;"},
    {"Tom & Jerry's \"Show\" <3", "Tom &amp; Jerry&#39;s &quot;Show&quot; &lt;3", "T"},
    {"</a><a href=\"$EVENT,0107-03-2004\">",
     "&lt;/a&gt;&lt;a href=&quot;$EVENT,0107-03-2004&quot;&gt;", "&lt;"},
    {"$C_DAY,07-03-2002,x", "$C_DAY,07-03-2002,x", "$"},
    {"&lt;b&gt; stays &amp;", "&amp;lt;b&amp;gt; stays &amp;amp;", "&amp;"},
};

TEST_F(StorePages, DayPageShowsUserTextAsTyped) {
    const DateTime day = EncodeDate(2004, 3, 9);
    for (const HostileText& text : kHostileTexts) {
        SCOPED_TRACE(text.typed);
        StoreDay(9, 3, 2004, {MakeEvent(1, day, 10, 0, text.typed, false, false, text.typed)},
                 std::string(text.typed) + "\r\n" + text.typed);
        book_->Contacts = {Contact(7, text.typed, "0309", true)};
        const LineList output = Day(
            9, 3, 2004, {"<!--start events-->", "<!--start note-->", "<!--bday -->"},
            {"[$EVENT_TITLE$|<!--event text-->]"}, {"<b title=\"$BDAY_NAME$\">$BDAY_NAME$</b>"});
        ASSERT_EQ(output.size(), 3u);
        // The padding counts the typed characters, not the longer escaped ones.
        const std::string padding(kDescriptionSize - std::strlen(text.typed), ' ');
        EXPECT_EQ(output[0], std::string("[") + text.shown + "|" + text.shown + padding + "]\r\n");
        // The two notes lines are joined by <br>.
        EXPECT_EQ(output[1], std::string(text.shown) + "<br>" + text.shown);
        EXPECT_EQ(output[2],
                  std::string("<b title=\"") + text.shown + "\">" + text.shown + "</b>\r\n");
    }
}

// The birthday comes before the event. The notes entry's title is the notes' first words, escaped
// like any other text.
TEST_F(StorePages, WeekPageShowsUserTextAsTyped) {
    const DateTime thursday = EncodeDate(2004, 1, 8);
    for (const HostileText& text : kHostileTexts) {
        SCOPED_TRACE(text.typed);
        StoreDay(8, 1, 2004, {MakeEvent(1, thursday, 8, 0, text.typed)});
        book_->Contacts = {Contact(3, text.typed, "0108", true)};
        EXPECT_EQ(Week(1, 2004, {"<!--DAY4-->"}, {"[$EVENT_TITLE$]"}, {"($BDAY_NAME$)"}),
                  LineList{std::string("(") + text.shown + ")\r\n[" + text.shown + "]\r\n"});
    }
    // The notes entry of a day shows the notes' first words.
    StoreDay(9, 1, 2004, {}, "a<script>x</script>");
    EXPECT_EQ(Week(1, 2004, {"<!--DAY5-->"}, {"[$EVENT_TITLE$]"}),
              LineList{"[a&lt;script&gt;x&lt;/script&gt;]\r\n"});
}

// An event id read back from a day archive is escaped too, on both the day page and the week page.
TEST_F(StorePages, WeekAndDayEscapeAStoredEventReference) {
    // Written by the program, but read back from a file that anyone could have changed.
    const DateTime day = EncodeDate(2004, 1, 8);
    EventRecord event = MakeEvent(1, day, 8, 0, "x");
    event.Id.assign("\">08-01-2004");
    StoreDay(8, 1, 2004, {event});
    EXPECT_EQ(Day(8, 1, 2004, {"<!--start events-->"}, {"<a href=\"$EVENT,$ID$\">"}),
              LineList{"<a href=\"$EVENT,&quot;&gt;08-01-2004\">\r\n"});
    EXPECT_EQ(Week(1, 2004, {"<!--DAY4-->"}, {"<a href=\"$EVENT,$ID$\">"}),
              LineList{"<a href=\"$EVENT,&quot;&gt;08-01-2004\">\r\n"});
}

// Every contact field is escaped, including $SCAN$, which takes the telephone here.
TEST_F(AddressPage, ShowsUserTextAsTyped) {
    for (const HostileText& text : kHostileTexts) {
        SCOPED_TRACE(text.typed);
        book_->Contacts = {Contact(1, text.typed, "", false, text.typed, text.typed, text.typed)};
        const std::string shown = text.shown;
        EXPECT_EQ(Address({"<!--START-->"}), (LineList{std::string("<h2>") + text.initial + "</h2>",
                                                       "<p>" + shown + "|1|" + shown + "|" + shown +
                                                           "|" + shown + "|" + shown + "</p>",
                                                       ""}));
    }
}

// The page kind picks the template, and the request carries the day, month, year and week that
// kind uses. The address page again ends with the empty line left by its marker.
TEST_F(StorePages, RequestedPagesUseTheirTemplates) {
    TemplateSet templates;
    templates.week = {"$WEEKNR$"};
    templates.day = {"$DAY$"};
    templates.address = {"<!--START-->"};
    templates.address_body = {"$NAME$"};
    book_->Contacts = {Contact(1, "Uno")};
    PageSize size;
    BuildRequestedPage({PageKind::Week, 0, 0, 2004, 7}, templates, size, Sources());
    EXPECT_EQ(templates.output, LineList{"7"});
    BuildRequestedPage({PageKind::Day, 3, 4, 2005, 0}, templates, size, Sources());
    EXPECT_EQ(templates.output, LineList{"03-04-2005"});
    BuildRequestedPage({PageKind::Address}, templates, size, Sources());
    EXPECT_EQ(templates.output, (LineList{"Uno", ""}));
}

// ---- Files that cannot be read ---------------------------------------------------------------

std::string FileBytes(const std::string& path) {
    // An unopened stream yields an empty range, so a missing file reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A day held by another program, a day with a damaged header and a held address book: each page
// is still made, with its links, and says where the file's data would be; the files are noted
// and left as they were, and read again at the next page.
TEST_F(StorePages, UnreadableFilesLeaveOnlyTheirPartOfThePage) {
    // Wednesday's archive will be held open, Thursday's will be damaged, and an empty book archive
    // is made and closed at once.
    const DateTime wednesday = EncodeDate(2004, 1, 7), thursday = EncodeDate(2004, 1, 8);
    StoreDay(7, 1, 2004, {MakeEvent(1, wednesday, 9, 0, "Meeting")});
    StoreDay(8, 1, 2004, {MakeEvent(1, thursday, 10, 0, "Dentist")});
    const std::string held = appDir_ + "day/07-01-2004.day";
    const std::string damaged = appDir_ + "day/08-01-2004.day";
    const std::string bookPath = appDir_ + "rubrica/rubrica.agd";
    { Archive create(bookPath); }
    std::string damagedBytes = FileBytes(damaged);
    // Inverting every bit of the second byte damages the archive header.
    damagedBytes[1] ^= 0xFF;
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << damagedBytes;
    const std::string heldBytes = FileBytes(held), bookBytes = FileBytes(bookPath);

    std::vector<UnreadableArchive> unreadable;
    PageSources sources = Sources();
    sources.unreadable = &unreadable;
    // The book is no longer taken as loaded, so each page must read it from its archive.
    book_->ListLoaded = false;
    book_->CheckOnFirstLoad = false;
    const LineList weekPage = {"[<!--DAY3-->]", "[<!--DAY4-->]", "[<!--DAY1-->]",
                               "<a href=\"$N_WEEKx\">next</a>"};
    const LineList eventItem = {"$TIME$ $EVENT_TITLE$;"};
    LineList output;
    PageSize size;
    {
        // While these two archives are open here, the day and the book read as in use. They close
        // at the end of the block.
        Archive dayWriter(held, false), bookWriter(bookPath, false);
        BuildWeekPage(1, 2004, weekPage, eventItem, {}, output, size, sources);
        EXPECT_EQ(output, (LineList{std::string("[") + kItalianUnreadableDay + "]",
                                    std::string("[") + kItalianUnreadableDay + "]", "[]",
                                    "<a href=\"$C_WEEK,2,2004,x\">next</a>"}));
        // The book is noted first, then the held Wednesday, then the damaged Thursday. Monday has
        // no archive and so is not noted.
        ASSERT_EQ(unreadable.size(), 3u);
        EXPECT_EQ(unreadable[0].path, bookPath);
        EXPECT_EQ(unreadable[0].failure, ReadFailure::InUse);
        EXPECT_EQ(unreadable[1].path, held);
        EXPECT_EQ(unreadable[1].failure, ReadFailure::InUse);
        EXPECT_EQ(unreadable[2].path, damaged);
        EXPECT_EQ(unreadable[2].failure, ReadFailure::Damaged);

        unreadable.clear();
        output.clear();
        BuildDayPage(7, 1, 2004, {"<div><!--start events--></div>", "$C_CMONTHx"}, eventItem, {},
                     output, size, sources);
        EXPECT_EQ(output, (LineList{std::string("<div>") + kItalianUnreadableDay + "</div>",
                                    "$C_MONTH,1,2004,x"}));
        // The held day and the book are noted, because the day page also reads the book for
        // birthdays.
        EXPECT_EQ(unreadable.size(), 2u);

        unreadable.clear();
        BuildAddressPage({"<main><!--START--></main>"}, {"$LETTER$"}, {"$NAME$"}, output, size,
                         sources);
        EXPECT_EQ(output,
                  LineList{std::string("<main>") + kItalianUnreadableAddressBook + "</main>"});
        ASSERT_EQ(unreadable.size(), 1u);
        EXPECT_EQ(unreadable[0].path, bookPath);
    }
    // Noting an unreadable file must leave its bytes unchanged.
    EXPECT_EQ(FileBytes(held), heldBytes);
    EXPECT_EQ(FileBytes(damaged), damagedBytes);
    EXPECT_EQ(FileBytes(bookPath), bookBytes);

    // Let go: the next page reads them.
    unreadable.clear();
    output.clear();
    // With the writers closed, Wednesday and the book read again, and only the damaged Thursday is
    // still noted.
    BuildWeekPage(1, 2004, weekPage, eventItem, {}, output, size, sources);
    EXPECT_EQ(output[0], "[09:00 Meeting;\r\n]");
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_EQ(unreadable[0].path, damaged);
}

}  // namespace
}  // namespace agendix
