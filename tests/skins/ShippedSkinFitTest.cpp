// The shipped skins keep a crowded week and a crowded day inside the window: a week row folds what
// does not fit behind a link to its day, and the day's lists scroll inside their own cards.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "SkinTestSupport.h"
#include "core/agenda/DayStore.h"
#include "core/archive/Archive.h"

namespace agendix {
namespace {

using testing::TempProgramFolder;

std::string Render(const std::string& skin, const std::string& home, const std::string& view) {
    const std::string command = std::string("LC_ALL=C ") + AGX_PATH + " render --skin " +
                                AGENDIX_BINARY_DIR + "/skins/" + skin + ".agx --home " + home +
                                " " + view + " 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << out;
    return out;
}

// Stores count events on a day of January 2004, one an hour from 8:00.
void StoreDay(const std::string& home, int day, int count) {
    DayStore store(home);
    for (int i = 0; i < count; ++i) {
        EventRecord event;
        event.Id.assign(MakeEventId(i + 1, EncodeDate(2004, 1, day)));
        event.Start = EncodeDate(2004, 1, day) + EncodeTime(8 + i, 0, 0);
        event.Title.assign("Item " + std::to_string(i + 1));
        store.DayEvents.push_back(event);
    }
    char key[16];
    std::snprintf(key, sizeof key, "%02d-01-2004", day);
    ASSERT_EQ(store.SaveDayEvents(key), kDaySaved);
}

// The text of the week row of one day: from its date link to the end of its section.
std::string Row(const std::string& page, const std::string& dayText) {
    const std::size_t start = page.find("$C_DAY," + dayText + ",x\" title=\"Open this day\"><span");
    if (start == std::string::npos) return {};
    return page.substr(start, page.find("</section>", start) - start);
}

class ShippedSkinFit : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedSkinFit, EveryWeekRowEndsInALinkToItsDayThatCountsWhatIsFolded) {
    TempProgramFolder home;
    StoreDay(home.Dir(), 12, 2);  // Monday: two items, they fit
    StoreDay(home.Dir(), 13, 6);  // Tuesday: more than a row holds
    StoreDay(home.Dir(), 18, 1);  // Sunday
    const std::string page = Render(GetParam(), home.Dir(), "week 2 2004");

    for (int day = 12; day <= 18; ++day) {
        const std::string dayText = std::to_string(day) + "-01-2004";
        const std::string row = Row(page, dayText);
        ASSERT_FALSE(row.empty()) << dayText;
        // The link closes the items of its day, after the last of them.
        const std::string more = "<a class=\"more\" href=\"$C_DAY," + dayText + ",x\"";
        EXPECT_NE(row.find(more), std::string::npos) << row;
        EXPECT_EQ(row.find("class=\"ev\"", row.find(more)), std::string::npos) << row;
        EXPECT_NE(row.find("</a></div>", row.find(more)), std::string::npos) << row;
    }
    EXPECT_NE(Row(page, "13-01-2004").find("Item 6"), std::string::npos);
    EXPECT_NE(Row(page, "18-01-2004").find("Item 1"), std::string::npos);

    // Rows of a fixed height; from three items on, all but the first fold away and are counted by
    // the link; a print shows them all.
    EXPECT_TRUE(std::regex_search(page, std::regex(R"(\.wd\{display:flex;height:46px)"))) << page;
    EXPECT_NE(page.find(".items>:first-child:nth-last-child(n+4)~:not(.more){position:absolute;"
                        "visibility:hidden;"),
              std::string::npos);
    EXPECT_NE(page.find("counter-increment:more"), std::string::npos);
    EXPECT_NE(page.find(".items>:first-child:nth-last-child(n+4)~.more{display:flex}"),
              std::string::npos);
    EXPECT_NE(page.find(".more::before{content:\"+\" counter(more) \" more\"}"), std::string::npos);
    EXPECT_NE(page.find("@media print{.wd{height:auto"), std::string::npos);
    // Today's row is scrolled into view should a row ever be taller than the window allows.
    EXPECT_NE(page.find("scrollIntoView({block:\"nearest\"})"), std::string::npos);
}

TEST_P(ShippedSkinFit, ACrowdedDayScrollsItsEventsInsideTheirCardAndKeepsTheNotesInView) {
    TempProgramFolder home;
    StoreDay(home.Dir(), 13, 12);
    const std::string page = Render(GetParam(), home.Dir(), "day 13 1 2004");
    const std::size_t events = page.find("<div class=\"events\">");
    const std::size_t notes = page.find("<section class=\"card notes\">");
    ASSERT_NE(events, std::string::npos);
    ASSERT_NE(notes, std::string::npos);
    EXPECT_NE(page.find("Item 12", events), std::string::npos);
    EXPECT_LT(page.find("<main class=\"scroll body\">"), events);
    EXPECT_LT(events, notes);
    EXPECT_NE(page.find(".body{padding:0 10px 10px;display:flex;flex-direction:column}"),
              std::string::npos);
    EXPECT_NE(page.find(".card{display:flex;flex-direction:column;flex:0 1 auto;min-height:84px;"),
              std::string::npos);
    EXPECT_NE(page.find(".events,.notetext{min-height:0;overflow:auto}"), std::string::npos);
    EXPECT_NE(page.find(".card.notes{flex-shrink:0;max-height:45%}"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedSkinFit, ::testing::Values("default", "midnight"));

}  // namespace
}  // namespace agendix
