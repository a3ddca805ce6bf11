// Link commands: a table of urls as the web view delivers them and the calls each one makes.
#include "support/AppFixture.h"

namespace agendix::testing {
namespace {

class CommandDispatcherTest : public AppFixture {};

// kTmp is the log entry for loading the generated page, which follows every view that is shown.
// kThisWeek is what ShowLastPage produces under the fixture's clock, after commands that return to
// the last page.
const std::string kTmp = "load current/TMP.htm";
const std::string kThisWeek = "week 52 2003 T:week.htm T:bd-week.htm T:week_event.htm";
// The trailing "*" makes Matches compare this entry by prefix, so any detail after the newline is
// accepted.
const std::string kLinkError = "ask Il collegamento non è valido:\n*";

struct LinkCase {
    const char* name;
    std::string target;  // behind ".../current/" unless it holds "://" or ":" at its start
    // Answers the fake dialog gives, one per question and in order; going by the case names, 1
    // picks the first button and 2 the second.
    std::vector<int> answers;
    // Expected result of Navigate: true for commands and for addresses the program handles or
    // refuses itself, false where the web view goes on to load the page.
    bool cancel;
    Log expected;  // an entry ending in "*" matches by prefix
    Initiator initiator = Initiator::User;
};

// The clock stands at 2 January 2004, which lies in week 52 of 2003; LastPage starts at the
// start page, and the skin has no start page file, so ShowLastPage shows this week.
const LinkCase kLinks[] = {
    {"month", "$C_MONTH,3,2002,x", {}, true, {"month 3 2002 T:month.htm", kTmp}},
    {"month with two digits", "$C_MONTH,12,2002,x", {}, true, {"month 12 2002 T:month.htm", kTmp}},
    {"year", "$C_YEAR,2002,x", {}, true, {"year 2002 T:year.htm", kTmp}},
    {"week",
     "$C_WEEK,9,2002,x",
     {},
     true,
     {"week 9 2002 T:week.htm T:bd-week.htm T:week_event.htm", kTmp}},
    {"day",
     "$C_DAY,07-03-2002,x",
     {},
     true,
     {"day 7 3 2002 T:bd-day.htm T:day_event.htm T:day.htm", kTmp}},
    {"day with other separators",
     "$C_DAY,07/03.2002,x",
     {},
     true,
     {"day 7 3 2002 T:bd-day.htm T:day_event.htm T:day.htm", kTmp}},
    {"new event",
     "$C_EVENT_NEW,05-03-2002,x",
     {},
     true,
     // at the next full hour of the clock (12:00)
     {"NewEventForDate 5/3/2002 13:00", "day 5 3 2002 T:bd-day.htm T:day_event.htm T:day.htm",
      kTmp}},
    {"new contact", "$C_ADD_ADDRESS$", {}, true, {"NewContact", kThisWeek, kTmp}},
    {"delete all events, yes",
     "$C_EVENT_DELALL,x,07-03-2002",
     {1},
     true,
     {"ask Sei sicuro di voler cancellare tutti gli eventi?|Sì|No", "DeleteDayEvents xx07-03-2002",
      kThisWeek, kTmp}},
    {"delete all events, no",
     "$C_EVENT_DELALL,x,07-03-2002",
     {2},
     true,
     {"ask Sei sicuro di voler cancellare tutti gli eventi?|Sì|No"}},
    {"edit notes",
     "$C_NOTE_MOD,FF07-03-2002",
     {},
     true,
     {"EditDayNotes xx07-03-2002", kThisWeek, kTmp}},
    {"delete notes, yes",
     "$C_NOTE_DEL,FF07-03-2002",
     {1},
     true,
     {"ask Sei sicuro di voler cancellare le note?|Sì|No", "DeleteDayNotes xx07-03-2002",
      "day 7 3 2002 T:bd-day.htm T:day_event.htm T:day.htm", kTmp}},
    {"delete notes, no",
     "$C_NOTE_DEL,FF07-03-2002",
     {2},
     true,
     {"ask Sei sicuro di voler cancellare le note?|Sì|No"}},
    {"start, percent-encoded",
     "$C_START%3Chttp://example.com/a%20b;%20rm%20x%3E",
     {},
     true,
     {"box plain http://example.com/a b; rm x", "start http://example.com/a b; rm x"}},
    {"edit contact", "$C_EDIT_ADDR,12", {}, true, {"EditContact 12", kThisWeek, kTmp}},
    {"address book",
     "$ADDRESS$",
     {},
     true,
     {"address T:address.htm T:address_letter.htm T:address_body.htm", kTmp}},
    {"skin manager", "$OPTIONS$", {}, true, {"ShowSkinManager", kThisWeek, kTmp}},
    {"this month", "$MONTH_NOW$", {}, true, {"month 1 2004 T:month.htm", kTmp}},
    {"today", "$DAY_NOW$", {}, true, {"day 2 1 2004 T:bd-day.htm T:day_event.htm T:day.htm", kTmp}},
    {"this year", "$YEAR_NOW$", {}, true, {"year 2004 T:year.htm", kTmp}},
    {"this week", "$WEEK_NOW$", {}, true, {kThisWeek, kTmp}},
    {"notes entry of a day",
     "$EVENT,FF07-03-2002",
     {},
     true,
     {"day 7 3 2002 T:bd-day.htm T:day_event.htm T:day.htm", kTmp, "EditEvent FF07-03-2002",
      "day 7 3 2002 T:bd-day.htm T:day_event.htm T:day.htm", kTmp}},
    {"one event", "$EVENT,0307-03-2002", {}, true, {"EditEvent 0307-03-2002", kThisWeek, kTmp}},
    {"unknown command",
     "$FOO",
     {},
     true,
     {"ask Il comando eseguito è errato o supportato\n solo da una versione successiva di "
      "Agendix||"}},
    {"unknown command after a colon",
     "about:$FOO",
     {},
     true,
     {"ask Il comando eseguito è errato o supportato\n solo da una versione successiva di "
      "Agendix||"}},
    {"dollar inside a longer path", "$FOO/page.htm", {}, false, {}},
    {"ordinary page", "page.htm", {}, false, {}},
    {"page file itself", "TMP.htm", {}, false, {}},
    // Links whose arguments cannot be read: one message, nothing else, not followed.
    {"day of one digit", "$C_DAY,7-03-2002,x", {}, true, {kLinkError}},
    {"month without its comma", "$C_MONTH,3", {}, true, {kLinkError}},
    {"year not a number", "$C_YEAR,20x2", {}, true, {kLinkError}},
    {"no such day", "$C_EVENT_NEW,31-02-2002,x", {}, true, {kLinkError}},
    {"day key leaving the day folder", "$C_EVENT_DELALL,x,../../etc/", {1}, true, {kLinkError}},
    {"event ref too short", "$EVENT,03", {}, true, {kLinkError}},
    {"contact number not a number", "$C_EDIT_ADDR,1a", {}, true, {kLinkError}},
    // Anything but a file of the program folder loads nothing; what the user clicked of it goes
    // to the desktop when the desktop opens such addresses.
    {"mail address", "mailto:anna@example.com", {}, true, {"open mailto:anna@example.com"}},
    {"web page", "https://example.com/a?b=1", {}, true, {"open https://example.com/a?b=1"}},
    {"plain web page", "HTTP://example.com/", {}, true, {"open HTTP://example.com/"}},
    {"script link", "javascript:void(0)", {}, true, {}},
    {"data page", "data:text/html,<script>alert(1)</script>", {}, true, {}},
    {"local file elsewhere", "file:///etc/passwd", {}, true, {}},
    {"empty page", "about:blank", {}, false, {}},
    // A page's own navigations (its scripts) change the view and nothing else.
    {"script: month",
     "$C_MONTH,3,2002,x",
     {},
     true,
     {"month 3 2002 T:month.htm", kTmp},
     Initiator::Page},
    {"script: day",
     "$C_DAY,07-03-2002,x",
     {},
     true,
     {"day 7 3 2002 T:bd-day.htm T:day_event.htm T:day.htm", kTmp},
     Initiator::Page},
    {"script: address book",
     "$ADDRESS$",
     {},
     true,
     {"address T:address.htm T:address_letter.htm T:address_body.htm", kTmp},
     Initiator::Page},
    {"script: this week", "$WEEK_NOW$", {}, true, {kThisWeek, kTmp}, Initiator::Page},
    {"script: ordinary page", "page.htm", {}, false, {}, Initiator::Page},
    {"script: start", "$C_START%3Cxmessage%3E", {}, true, {}, Initiator::Page},
    {"script: skin manager", "$OPTIONS$", {}, true, {}, Initiator::Page},
    {"script: print", "$PRINT$", {}, true, {}, Initiator::Page},
    {"script: open event", "$EVENT,0307-03-2002", {}, true, {}, Initiator::Page},
    {"script: new event", "$C_EVENT_NEW,05-03-2002,x", {}, true, {}, Initiator::Page},
    {"script: new contact", "$C_ADD_ADDRESS$", {}, true, {}, Initiator::Page},
    {"script: edit contact", "$C_EDIT_ADDR,12", {}, true, {}, Initiator::Page},
    {"script: edit notes", "$C_NOTE_MOD,FF07-03-2002", {}, true, {}, Initiator::Page},
    {"script: delete notes", "$C_NOTE_DEL,FF07-03-2002", {1}, true, {}, Initiator::Page},
    {"script: delete all events", "$C_EVENT_DELALL,x,07-03-2002", {1}, true, {}, Initiator::Page},
    {"script: a view with a start inside",
     "$C_DAY,07-03-2002,x$C_START%3Cxmessage%3E",
     {},
     true,
     {},
     Initiator::Page},
    {"script: unknown command", "$FOO", {}, true, {}, Initiator::Page},
    {"script: mail address", "mailto:anna@example.com", {}, true, {}, Initiator::Page},
    {"script: web page", "https://example.com/?all-contacts", {}, true, {}, Initiator::Page},
    // Views outside the calendar: the same message, no page.
    {"first year", "$C_YEAR,1990,x", {}, true, {"year 1990 T:year.htm", kTmp}},
    {"last year", "$C_YEAR,9999,x", {}, true, {"year 9999 T:year.htm", kTmp}},
    {"negative year", "$C_YEAR,-100,x", {}, true, {kLinkError}},
    {"year before the calendar", "$C_YEAR,1989,x", {}, true, {kLinkError}},
    {"month 13", "$C_MONTH,13,2002,x", {}, true, {kLinkError}},
    {"month 0", "$C_MONTH,0,2002,x", {}, true, {kLinkError}},
    {"month of a year before the calendar", "$C_MONTH,12,1989,x", {}, true, {kLinkError}},
    {"week 99", "$C_WEEK,99,2026,x", {}, true, {kLinkError}},
    {"week -5", "$C_WEEK,-5,2026,x", {}, true, {kLinkError}},
    {"week 0", "$C_WEEK,0,2026,x", {}, true, {kLinkError}},
    {"week 53 of a year of 52", "$C_WEEK,53,2026,x", {}, true, {kLinkError}},
    {"week 53 of a year of 53",
     "$C_WEEK,53,2024,x",
     {},
     true,
     {"week 53 2024 T:week.htm T:bd-week.htm T:week_event.htm", kTmp}},
    {"week of a year before the calendar", "$C_WEEK,5,1989,x", {}, true, {kLinkError}},
    {"no such day to show", "$C_DAY,31-02-2002,x", {}, true, {kLinkError}},
    {"day 29 February of a leap year",
     "$C_DAY,29-02-2004,x",
     {},
     true,
     {"day 29 2 2004 T:bd-day.htm T:day_event.htm T:day.htm", kTmp}},
    {"notes entry of no such day", "$EVENT,FF31-02-2002", {}, true, {kLinkError}},
    {"deleting the notes of no such day", "$C_NOTE_DEL,FF00-13-2002", {1}, true, {kLinkError}},
    // The detail names whole characters even where a field's bytes cut one.
    {"year of full-width digits",
     "$C_YEAR,２００２,x",
     {},
     true,
     {"ask Il collegamento non è valido:\n\"２０\" non è un numero valido||"}},
    {"day of a full-width digit",
     "$C_DAY,０７-03-2002,x",
     {},
     true,
     {"ask Il collegamento non è valido:\n\"０\" non è un numero valido||"}},
    {"year of bytes that are no text",
     "$C_YEAR,%FF%FE%C3,x",
     {},
     true,
     {"ask Il collegamento non è valido:\n\",\" non è un numero valido||"}},
    {"range message",
     "$C_WEEK,99,2026,x",
     {},
     true,
     {"ask Il collegamento non è valido:\nla settimana 99 non esiste nel 2026 (1-52)||"}},
};

// ctest names each case after what gtest prints of it: the case's own name, not its bytes.
void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

// Logs match only when they have the same length and each entry matches in turn, either exactly
// or, for an expected entry ending in "*", by the text before the star. rfind(prefix, 0) can only
// find the prefix at position 0, so it checks "starts with" without scanning the rest.
bool Matches(const Log& actual, const Log& expected) {
    if (actual.size() != expected.size()) return false;
    for (size_t i = 0; i < actual.size(); ++i) {
        const std::string& want = expected[i];
        // The empty check keeps back() off an empty string, so an empty expected entry is compared
        // exactly.
        if (!want.empty() && want.back() == '*') {
            if (actual[i].rfind(want.substr(0, want.size() - 1), 0) != 0) return false;
        } else if (actual[i] != want) {
            return false;
        }
    }
    return true;
}

// Puts each entry on its own line in brackets, so that trailing spaces (as in "box plain ") and
// embedded newlines show in failure output.
std::string Show(const Log& log) {
    std::string text;
    for (const std::string& entry : log) text += "\n  [" + entry + "]";
    return text;
}

// Each row of kLinks runs as a separate test with a freshly built fixture, so log and dialog start
// empty for every row.
class LinkTable : public AppFixture, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkTable, MakesTheExpectedCalls) {
    const LinkCase& c = GetParam();
    dialog.answers.assign(c.answers.begin(), c.answers.end());
    // A target holding ':' that does not start with '$' is passed as it is. For example,
    // "mailto:..." and "about:$FOO" are passed whole, while "$C_MONTH,..." and "page.htm" go
    // through Link.
    const bool external = c.target.find(':') != std::string::npos && c.target[0] != '$';
    const bool cancel = Navigate(external ? c.target : Link(c.target), c.initiator);
    EXPECT_EQ(cancel, c.cancel);
    EXPECT_TRUE(Matches(log, c.expected)) << "got:" << Show(log) << "\nwanted:" << Show(c.expected);
}

INSTANTIATE_TEST_SUITE_P(Links, LinkTable, ::testing::ValuesIn(kLinks),
                         [](const ::testing::TestParamInfo<LinkCase>& info) {
                             // gtest test names allow only letters, digits and '_'. Every other
                             // byte becomes '_', so "script: month" becomes "script__month", and a
                             // multi-byte character yields one '_' per byte.
                             std::string name = info.param.name;
                             // The cast keeps isalnum from receiving a negative char, whose
                             // behaviour is undefined.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(CommandDispatcherTest, BackslashPathWithDollarFileNameIsAnUnknownCommand) {
    // A Windows-style path whose last component starts with '$' is still read as a command, here
    // an unknown one, so the only log entry is that message.
    EXPECT_TRUE(Navigate("C:\\agendix\\current\\$FOO"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("ask Il comando eseguito", 0), 0u);
}

TEST_F(CommandDispatcherTest, CommandWordsAreCaseSensitive) {
    // With the command word in lower case nothing is recognised: the link is not cancelled and
    // nothing is logged.
    EXPECT_FALSE(Navigate(Link("x$c_month,3,2002,x")));
    EXPECT_TRUE(log.empty());
}

TEST_F(CommandDispatcherTest, ViewCommandFitsTheWindowToThePage) {
    // The fake month generator reports a 400 by 300 page.
    generators.sizes["month"] = {400, 300};
    EXPECT_TRUE(Navigate(Link("$C_MONTH,3,2002,x")));
    // W x H gives a client area of W + 20 by H + 48, the browser at 6,20 with W + 8 by H + 8.
    EXPECT_EQ(Pages().WindowClientSize(), (ClientSize{420, 348}));
    EXPECT_EQ(Pages().BrowserBounds(), (Bounds{6, 20, 408, 308}));
    // The ASSERT stops the test before back() could be called on an empty vector.
    ASSERT_FALSE(browser.bounds_.empty());
    // The sizes must reach the fake browser and window, not only be computed by Pages().
    EXPECT_EQ(browser.bounds_.back(), (Bounds{6, 20, 408, 308}));
    EXPECT_EQ(window.sizes.back(), (ClientSize{420, 348}));
}

TEST_F(CommandDispatcherTest, CommandThatShowsNothingOnlyRedocks) {
    // With the contact editor answering 0, the command shows no page, so the window is only docked
    // again.
    editors.contactResult = 0;
    EXPECT_TRUE(Navigate(Link("$C_EDIT_ADDR,7")));
    EXPECT_EQ(window.log, (Log{"dock"}));
}

TEST_F(CommandDispatcherTest, OrdinaryPageTakesTheSizeItDeclares) {
    // The size comments are read whatever their case (xsize and YSIZE), and the space in the file
    // name arrives as %20, which has to be decoded to find the file.
    WriteFile(appDir + "current/page one.htm",
              "<html>\n<!-- xsize=400 -->\n<!-- YSIZE=300 -->\n<body>hello</body>\n</html>\n");
    // An ordinary page is left to the web view (false), yet its declared 400 by 300 still resizes
    // the window to 420 by 348.
    EXPECT_FALSE(Navigate("file://" + appDir + "current/page%20one.htm"));
    EXPECT_EQ(Pages().WindowClientSize(), (ClientSize{420, 348}));
}

TEST_F(CommandDispatcherTest, LoadingThePageFileOnlyRedocks) {
    // Although TMP.htm declares a size, loading it applies none: the window keeps its initial size
    // and is only docked.
    WriteFile(appDir + "current/TMP.htm", "xsize=400\nysize=300\n");
    EXPECT_FALSE(Navigate(Link("TMP.htm")));
    EXPECT_EQ(window.log, (Log{"dock"}));
    EXPECT_EQ(Pages().WindowClientSize(), kInitialClientSize);
}

TEST_F(CommandDispatcherTest, BrokenTemplateShowsOneMessageAndTheProgramGoesOn) {
    // The generator named in failing still logs its call and then fails, so the log holds that
    // call and one message, with no page loaded.
    generators.failing = "month";
    EXPECT_TRUE(Navigate(Link("$C_MONTH,3,2002,x")));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "month 3 2002 T:month.htm");
    EXPECT_EQ(log[1].rfind("ask Impossibile creare la pagina", 0), 0u) << log[1];
    // The message carries the template name and line number reported by the failing generator.
    EXPECT_NE(log[1].find("month.htm, riga 3"), std::string::npos);
    // The broken page is not loaded; the next link works.
    log.clear();
    EXPECT_TRUE(Navigate(Link("$C_YEAR,2002,x")));
    EXPECT_EQ(log, (Log{"year 2002 T:year.htm", kTmp}));
}

TEST_F(CommandDispatcherTest, OnlyFilesInsideTheProgramFolderLoad) {
    namespace fs = std::filesystem;
    // appDir ends in '/'. Stripping it gives a sibling path, folder + "-other", that starts with
    // the program folder's path but lies outside it.
    const std::string folder = appDir.substr(0, appDir.size() - 1);
    const std::string beside = MakeTempFolder();
    WriteFile(beside + "page.htm", "xsize=400\nysize=300\n");
    fs::create_directories(folder + "-other");
    WriteFile(folder + "-other/page.htm", "xsize=400\nysize=300\n");
    // A link inside current/ that points out of the program folder has to be refused like any
    // other outside path.
    fs::create_directory_symlink(beside, appDir + "current/elsewhere");
    // The four addresses leave the program folder by climbing out with ../ to a folder named like
    // beside, through the symlink, through the sibling with the shared prefix, and directly.
    const std::string outside[] = {
        "file://" + appDir + "current/../../" + fs::path(beside).parent_path().filename().string() +
            "/page.htm",
        "file://" + appDir + "current/elsewhere/page.htm",
        "file://" + folder + "-other/page.htm",
        "file://" + beside + "page.htm",
    };
    for (const std::string& url : outside) {
        for (const Initiator initiator : {Initiator::User, Initiator::Page}) {
            // Each outside file is refused for user clicks and page scripts alike: the navigation
            // is cancelled, nothing is logged, and the window size stays as it was (checked
            // below).
            EXPECT_TRUE(Navigate(url, initiator)) << url;
            EXPECT_TRUE(log.empty()) << url << Show(log);
        }
    }
    EXPECT_EQ(Pages().WindowClientSize(), kInitialClientSize);

    WriteFile(appDir + "current/page.htm", "xsize=400\nysize=300\n");
    // A file inside current/ loads even when a page script asks for it, and its declared size is
    // applied.
    EXPECT_FALSE(Navigate(Link("page.htm"), Initiator::Page));
    EXPECT_EQ(Pages().WindowClientSize(), (ClientSize{420, 348}));
    fs::remove_all(beside);
    fs::remove_all(folder + "-other");
}

TEST_F(CommandDispatcherTest, StartLinkWithoutClosingBracketOpensNothing) {
    // %3C decodes to '<'. Without a closing %3E the target between them is empty, so an empty box
    // is shown and nothing is started.
    EXPECT_TRUE(Navigate(Link("$C_START%3Cnothing")));
    EXPECT_EQ(log, (Log{"box plain "}));
}

// ---- Printing ----

TEST_F(CommandDispatcherTest, PrintAsksAboutBackgroundsWhenOffAndStoresYes) {
    // Answering 1 (yes) switches background printing on in settings and prints with backgrounds.
    dialog.answers = {1};
    EXPECT_TRUE(Navigate(Link("$PRINT$")));
    EXPECT_EQ(log, (Log{"ask L'opzione di Agendix di stampare anche\nlo sfondo delle pagine non è "
                        "abilitata, abilitarla?|Sì|No",
                        "print backgrounds"}));
    EXPECT_TRUE(PrintBackgroundEnabled(settings));
    // Asked no more once on.
    log.clear();
    // No answer is queued here; the log shows the question is not asked again once the setting is
    // on.
    Navigate(Link("$PRINT$"));
    EXPECT_EQ(log, (Log{"print backgrounds"}));
}

TEST_F(CommandDispatcherTest, PrintGoesAheadWhenTheAnswerIsNo) {
    // Answering no leaves the setting off but still prints, without backgrounds.
    dialog.answers = {2};
    EXPECT_TRUE(Navigate(Link("$PRINT$")));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "print plain");
    EXPECT_FALSE(PrintBackgroundEnabled(settings));
}

TEST_F(CommandDispatcherTest, PrintWithoutPrintingCopiesThePageAndOpensTheCopy) {
    // Switching backgrounds on skips the question, and canPrint = false forces the fallback that
    // copies the page.
    SetPrintBackground(settings, true);
    browser.canPrint = false;
    WriteFile(appDir + "current/TMP.htm", "<html>page</html>\r\n");
    // The older, longer copy must be replaced entirely, and the CRLF of the page must survive
    // unchanged in the copy.
    WriteFile(appDir + "current/PRINT.htm", "an older, longer print copy of another page");
    EXPECT_TRUE(Navigate(Link("$PRINT$")));
    EXPECT_EQ(log, (Log{"open " + appDir + "current/PRINT.htm"}));
    EXPECT_EQ(ReadFile(appDir + "current/PRINT.htm"), "<html>page</html>\r\n");
}

TEST_F(CommandDispatcherTest, PrintFailuresAreSwallowed) {
    SetPrintBackground(settings, true);
    // With failPrint the print call is logged, but its failure adds no message.
    browser.failPrint = true;
    EXPECT_TRUE(Navigate(Link("$PRINT$")));
    EXPECT_EQ(log, (Log{"print backgrounds"}));
    // Copy fallback with no page file to copy: nothing opened, nothing shown.
    browser.canPrint = false;
    log.clear();
    EXPECT_TRUE(Navigate(Link("$PRINT$")));
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace agendix::testing
