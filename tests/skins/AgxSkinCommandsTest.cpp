// The kit's info and render commands, run as a skin author runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SkinTestSupport.h"
#include "core/agenda/DayStore.h"
#include "core/archive/Archive.h"
#include "core/pages/PageBuilders.h"

namespace agendix {
namespace {

using testing::TempProgramFolder;

// status stays -1 when popen fails or when the process does not end by a normal exit.
struct AgxRun {
    int status = -1;
    std::string out;
};

// stderr joins stdout, so a failure's one line is seen too.
AgxRun RunAgx(const std::string& arguments) {
    // LC_ALL=C fixes the locale the output is written in. The arguments go through the shell
    // unquoted, so the paths in them must not contain spaces.
    const std::string command = std::string("LC_ALL=C ") + AGX_PATH + " " + arguments + " 2>&1";
    AgxRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class AgxSkinCommands : public ::testing::Test {
  protected:
    // _skin.ini fills fields 000 to 008, with 003 and 004 in hundredths, so info prints 1.25 and
    // 1.50. month.htm carries an xsize comment and a grid-cell placeholder, and day.htm carries a
    // ysize comment that --size reports.
    void SetUp() override {
        Archive archive(package);
        archive.WriteEntryText("_skin.ini",
                               "000=5\r\n001=Test skin\r\n002=Ada\r\n003=125\r\n004=150\r\n"
                               "005=ada@example.org\r\n006=example.org\r\n007=02/03/2024\r\n"
                               "008=16,9\r\n");
        archive.WriteEntryText("month.htm",
                               "<!-- xsize=300 -->\r\n<h1>$MONTH$</h1>\r\n"
                               "<a href=\"$C_DAY,xx11,x\">$11x</a>\r\n");
        archive.WriteEntryText("day.htm", "<ul><!--start events--></ul>\r\n<!--ysize=200-->");
        archive.WriteEntryText("day_event.htm", "<li>$TIME$ $EVENT_TITLE$</li>");
        archive.WriteEntryText("year.htm", "$C_YEAR\r\n$1x");  // "$1x" is no error here
        archive.WriteEntryText("week.htm", "");
    }

    TempProgramFolder folder;
    const std::string package = folder.Path("test.agx");
};

// A missing package gives exit status 1 and is not created. A missing argument gives exit status
// 2.
TEST_F(AgxSkinCommands, InfoShowsOneFieldPerLine) {
    const AgxRun run = RunAgx("info " + package);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "Skin id: 5\nSkin name: Test skin\nAuthor: Ada\nMin. version: 1.25\n"
              "Max. version: 1.50\nE-mail: ada@example.org\nWebsite: example.org\n"
              "Date: 02/03/2024\nLanguage: Italian\nLanguage codes: 16,9\n"
              "Usable by this program: no\n");
    EXPECT_EQ(RunAgx("info " + folder.Path("missing.agx")).status, 1);
    EXPECT_FALSE(folder.Exists("missing.agx"));
    EXPECT_EQ(RunAgx("info").status, 2);
}

// 1 January 2005 was a Saturday, so grid cell 11 is Monday 27 December 2004. The placeholder fills
// both the link and the text of that cell. --size prints the xsize and the ysize, with 0 for a
// size the page does not state.
TEST_F(AgxSkinCommands, RenderWritesThePageFileBytes) {
    const AgxRun run =
        RunAgx("render --skin " + package + " --home " + folder.Dir() + " month 1 2005");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "<!-- xsize=300 -->\r\n<h1>January 2005</h1>\r\n"
              "<a href=\"$C_DAY,27-12-2004,x\">27</a>\r\n");
    const AgxRun size =
        RunAgx("render --size --skin " + package + " --home " + folder.Dir() + " month 1 2005");
    EXPECT_EQ(size.out, "300 0\n");
}

TEST_F(AgxSkinCommands, RenderReadsTheDataFolderWithoutChangingIt) {
    DayStore store(folder.Dir());
    EventRecord event;
    event.Id.assign(MakeEventId(1, EncodeDate(2004, 1, 5)));
    event.Start = EncodeDate(2004, 1, 5) + EncodeTime(9, 30, 0);
    event.Title.assign("Standup");
    store.DayEvents = {event};
    ASSERT_EQ(store.SaveDayEvents("05-01-2004"), kDaySaved);

    const AgxRun run =
        RunAgx("render --skin " + package + " --home " + folder.Dir() + " day 5 1 2004");
    EXPECT_EQ(run.status, 0);
    // The start-events marker is replaced by one rendered day_event per stored event. The address
    // view succeeds with no address book and does not create one.
    EXPECT_EQ(run.out, "<ul><li>09:30 Standup</li>\r\n</ul>\r\n<!--ysize=200-->\r\n");
    EXPECT_EQ(
        RunAgx("render --size --skin " + package + " --home " + folder.Dir() + " day 5 1 2004").out,
        "0 200\n");
    EXPECT_EQ(RunAgx("render --skin " + package + " --home " + folder.Dir() + " address").status,
              0);
    EXPECT_FALSE(folder.Exists("rubrica/rubrica.agd"));
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A render reads: it writes no stamp into the package, the day archives or the address book,
// shares them with other readers, and leaves out (and names) a file a writer holds.
TEST_F(AgxSkinCommands, RenderNeitherWritesNorLocksOutAndNamesWhatItCannotRead) {
    DayStore store(folder.Dir());
    EventRecord event;
    event.Id.assign(MakeEventId(1, EncodeDate(2004, 1, 5)));
    event.Start = EncodeDate(2004, 1, 5) + EncodeTime(9, 30, 0);
    event.Title.assign("Standup");
    store.DayEvents = {event};
    ASSERT_EQ(store.SaveDayEvents("05-01-2004"), kDaySaved);
    const std::string day = folder.Path("day/05-01-2004.day");
    const std::string book = folder.Path("rubrica/rubrica.agd");
    std::filesystem::create_directories(folder.Path("rubrica"));
    { Archive(book).WriteEntryText("0", "01_Rossi\r\n02_Anna\r\n03_0\r\n"); }
    const std::string files[] = {package, day, book};
    std::vector<std::string> before;
    for (const std::string& file : files) before.push_back(Bytes(file));

    const std::string base = "render --skin " + package + " --home " + folder.Dir() + " ";
    const std::string dayPage = "<ul><li>09:30 Standup</li>\r\n</ul>\r\n<!--ysize=200-->\r\n";
    {
        // Read-only handles on the day archive and on the package stay open during the render, so
        // the render must work alongside other readers.
        Archive otherReader(day, false, ArchiveAccess::ReadOnly);
        Archive packageReader(package, false, ArchiveAccess::ReadOnly);
        const AgxRun run = RunAgx(base + "day 5 1 2004");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, dayPage);
        EXPECT_EQ(RunAgx(base + "address").status, 0);
    }
    // Identical bytes show the render wrote nothing, not even a stamp, into the package, the day
    // archive or the book.
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(Bytes(files[i]), before[i]) << files[i];

    // A writable handle holds the day archive. The render then exits with status 1, but still
    // prints the page with kUnreadableDayText in place of the events, followed by one line naming
    // the file and why it could not be read.
    Archive writer(day, false);
    const AgxRun held = RunAgx(base + "day 5 1 2004");
    EXPECT_EQ(held.status, 1);
    EXPECT_EQ(held.out, std::string("<ul>") + kUnreadableDayText +
                            "</ul>\r\n<!--ysize=200-->\r\nagx: render: " + day +
                            ": cannot be read, left out of the page (Cannot open the archive " +
                            day + ": it is in use by another program)\n");
}

// A bad month names the argument, and a broken template names month.htm in a single line. A
// missing year and an unknown view give status 2, while a missing --skin gives status 1.
TEST_F(AgxSkinCommands, RenderFailuresSayWhatIsWrong) {
    const std::string base = "render --skin " + package + " --home " + folder.Dir() + " ";
    const AgxRun bad = RunAgx(base + "month 13 2005");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("month 13"), std::string::npos) << bad.out;

    Archive(package).WriteEntryText("month.htm", "<a href=\"$C_DAY,x\">");
    const AgxRun broken = RunAgx(base + "month 1 2005");
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.out.find("month.htm"), std::string::npos) << broken.out;
    EXPECT_EQ(std::count(broken.out.begin(), broken.out.end(), '\n'), 1) << broken.out;

    EXPECT_EQ(RunAgx(base + "month 1").status, 2);
    EXPECT_EQ(RunAgx(base + "fortnight 1 2005").status, 2);
    EXPECT_EQ(RunAgx("render --home " + folder.Dir() + " year 2005").status, 1);  // no package
}

}  // namespace
}  // namespace agendix
