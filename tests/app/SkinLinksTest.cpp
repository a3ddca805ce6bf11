// The shipped skins end to end: start-up on a fresh program folder, the first page, and every link
// of every view followed through the dispatcher without a single error message.
#include <regex>
#include <set>

#include "core/addressbook/AddressBook.h"
#include "core/agenda/DayStore.h"
#include "core/app/Defaults.h"
#include "core/app/Startup.h"
#include "support/AppFixture.h"

namespace agendix::testing {
namespace {

// How the web view hands over a relative link of the page file.
std::string AsDelivered(const std::string& appDir, const std::string& href) {
    // Builds the url the web view would pass for a link relative to current/. Space, <, >, double
    // quote and % are escaped in upper-case hex: a space (0x20) becomes %20 and < (0x3C) becomes
    // %3C.
    std::string url = "file://" + appDir + "current/";
    for (char c : href) {
        if (c == ' ' || c == '<' || c == '>' || c == '"' || c == '%') {
            static const char* hex = "0123456789ABCDEF";
            url += '%';
            url += hex[(static_cast<unsigned char>(c) >> 4) & 15];
            url += hex[static_cast<unsigned char>(c) & 15];
        } else {
            url += c;
        }
    }
    return url;
}

// Collects every href value on the page. It skips empty values, in-page anchors starting with #,
// anything with a scheme separator, and mailto links, so only relative links remain.
std::vector<std::string> Links(const std::string& page) {
    std::vector<std::string> links;
    const std::regex href("href=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), href);
         it != std::sregex_iterator(); ++it) {
        const std::string link = (*it)[1];
        if (link.empty() || link[0] == '#' || link.find("://") != std::string::npos ||
            link.rfind("mailto:", 0) == 0)
            continue;
        links.push_back(link);
    }
    return links;
}

// An entry counts as an error when it contains any of these fixed message fragments.
bool IsErrorMessage(const std::string& entry) {
    for (const char* text : {"non è valido", "Impossibile creare la pagina", "comando eseguito",
                             "Operazione non riuscita"})
        if (entry.find(text) != std::string::npos) return true;
    return false;
}

// The parameter is a package name without its .agx suffix.
class SkinLinks : public ::testing::TestWithParam<const char*> {};

TEST_P(SkinLinks, EveryLinkOfEveryViewIsACommandThatWorks) {
    const std::string package = std::string(AGENDIX_BINARY_DIR) + "/skins/" + GetParam() + ".agx";
    ASSERT_TRUE(std::filesystem::exists(package)) << package;
    const std::string appDir = MakeTempFolder();
    std::filesystem::create_directories(appDir + "skins");
    std::filesystem::copy_file(package, appDir + "skins/" + GetParam() + ".agx");

    // The clock is fixed at noon on 10 March 2004, the same day as the event and the birthday
    // below, so the first views include both.
    const FixedClock clock(EncodeDate(2004, 3, 10) + 0.5);
    SetDefaultClock(&clock);
    const FixedRegionalSettings regional;
    Log log;
    FakeMessageBox messageBox(log);
    ProgramSkinSetup skins(appDir);
    Startup startup(appDir, skins, messageBox);
    ASSERT_EQ(startup.Run(), 0);
    // A fresh folder starts without a message: the missing extra package is made empty.
    EXPECT_EQ(log, Log{});
    EXPECT_TRUE(std::filesystem::exists(appDir + "oem.oem"));
    log.clear();

    DayStore days(appDir);
    EventRecord record;
    record.Id.assign(MakeEventId(1, EncodeDate(2004, 3, 10)));
    // 0.375 of a day is 9:00, and 1.0/24 makes the event one hour long.
    record.Start = EncodeDate(2004, 3, 10) + 0.375;
    record.End = record.Start + 1.0 / 24;
    record.Title.assign("Riunione");
    days.DayEvents = {record};
    // The day's events are saved under its dd-mm-yyyy name, the same form the $C_DAY view below
    // uses.
    ASSERT_EQ(days.SaveDayEvents("10-03-2004"), 0);
    // One contact, born on 10 March, with the birthday notice on.
    AddressBook book(appDir);
    Contact contact;
    contact.surname = "Rossi";
    contact.givenName = "Anna";
    contact.birthDate = static_cast<int64_t>(EncodeDate(1970, 3, 10));
    contact.birthdayNotice = true;
    ASSERT_EQ(book.Add(contact), 0);
    // The page generators read the saved event and the contact through these two stores.
    ProgramPageGenerators generators(regional, &days, &book);

    Settings settings(SettingsPath(appDir));
    // Turned on before the form is built. The calls expected at the end include one starting with
    // "print backgrounds".
    SetPrintBackground(settings, true);
    FakeBrowser browser(log, appDir);
    FakeWindow window;
    // Every question is answered with its second button. In the question listed at the end, that
    // button is "No", so the data stays in place for the links followed after it.
    RecordingDialog dialog(log, kSecondButton);
    FakeEditors editors(log);
    FakeShell shell(log);
    MainForm form(MainFormParts{appDir,
                                {},
                                startup.Templates(),
                                startup.Page(),
                                generators,
                                browser,
                                window,
                                dialog,
                                messageBox,
                                editors,
                                shell,
                                settings,
                                clock,
                                regional});
    form.OnCreate();
    form.Activated(Activation::FirstShow);
    const std::string firstPage = ReadFile(appDir + "current/TMP.htm");
    EXPECT_NE(firstPage.find("Riunione"), std::string::npos) << "this week shows the event";
    // The first page shown is the week view, and the window already reports a nonzero width.
    EXPECT_EQ(form.Pages().LastPage().kind, PageKind::Week);
    EXPECT_GT(form.Pages().WindowClientSize().width, 0);

    // Every view, and every link on it.
    const std::vector<std::string> views = {"$WEEK_NOW$", "$MONTH_NOW$", "$DAY_NOW$",
                                            "$YEAR_NOW$", "$ADDRESS$",   "$C_DAY,10-03-2004,x"};
    std::set<std::string> followed;
    std::set<std::string> calls;
    for (const std::string& view : views) {
        bool cancel = false;
        form.FollowLink(AsDelivered(appDir, view), cancel, Initiator::User);
        EXPECT_TRUE(cancel) << view;
        const std::string page = ReadFile(appDir + "current/TMP.htm");
        const std::vector<std::string> links = Links(page);
        EXPECT_FALSE(links.empty()) << view;
        for (const std::string& link : links) {
            // Each distinct link is followed once across all views. The set also gives the count
            // checked after the loop.
            if (!followed.insert(link).second) continue;
            log.clear();
            // Re-render the view first: a link may have shown another one.
            bool viewCancel = false;
            form.FollowLink(AsDelivered(appDir, view), viewCancel, Initiator::User);
            bool linkCancel = false;
            form.FollowLink(AsDelivered(appDir, link), linkCancel, Initiator::User);
            // Every link is a command the form handles itself, so it must cancel the web view's
            // own navigation.
            EXPECT_TRUE(linkCancel) << view << ": " << link;
            for (const std::string& entry : log) {
                EXPECT_FALSE(IsErrorMessage(entry)) << view << ": " << link << " -> " << entry;
                calls.insert(entry);
            }
        }
    }
    // More than 20 distinct links must have been found over the six views, so a skin with few
    // links cannot pass.
    EXPECT_GT(followed.size(), 20u);
    // Each expected call must be the start of at least one logged entry, so arguments after it,
    // such as times, may vary.
    for (const char* call :
         {"EditEvent 0110-03-2004", "NewEventForDate 10/3/2004",
          "ask Sei sicuro di voler cancellare tutti gli eventi?|Sì|No", "EditDayNotes xx10-03-2004",
          "NewContact", "EditContact 0", "ShowSkinManager", "print backgrounds"})
        EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const std::string& entry) {
            return entry.rfind(call, 0) == 0;
        })) << call;
    // Each navigation command must appear somewhere in at least one followed link.
    for (const char* command : {"$C_MONTH,", "$C_WEEK,", "$C_DAY,", "$C_YEAR,", "$EVENT,"})
        EXPECT_TRUE(std::any_of(followed.begin(), followed.end(), [&](const std::string& link) {
            return link.find(command) != std::string::npos;
        })) << command;
    // The default clock points at a local object, so it is cleared before that object goes out of
    // scope.
    SetDefaultClock(nullptr);
    std::filesystem::remove_all(appDir);
}

// Runs the whole check once for each shipped package.
INSTANTIATE_TEST_SUITE_P(Shipped, SkinLinks, ::testing::Values("default", "midnight"));

}  // namespace
}  // namespace agendix::testing
