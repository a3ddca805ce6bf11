// Files handed to the program to import: which are taken, what the user is told, and how a later
// copy started on files hands them to the running one.
#include "core/interchange/FileImport.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/addressbook/AddressBook.h"
#include "core/agenda/DayStore.h"
#include "core/agenda/RepeatStore.h"
#include "core/platform/InstanceGuard.h"
#include "support/AppFakes.h"

namespace agendix::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Two events: a single one on 15 January 2024, and one that repeats weekly four times. The lines
// end in CRLF as iCalendar writes them.
constexpr const char* kCalendar =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
    "BEGIN:VEVENT\r\nUID:drop-1@example.org\r\nDTSTART:20240115T090000\r\n"
    "DTEND:20240115T100000\r\nSUMMARY:Dentista\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:drop-2@example.org\r\nDTSTART:20240108T183000\r\n"
    "DTEND:20240108T193000\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\nSUMMARY:Yoga\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";
// One vCard holding a single contact.
constexpr const char* kContacts =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Rossi;Anna;;;\r\nFN:Anna Rossi\r\n"
    "TEL;TYPE=CELL:+39 333 1234567\r\nEND:VCARD\r\n";

class FileImportTest : public ::testing::Test {
  protected:
    // The day subfolder is made under home_ before any store is built on it. files_ holds the
    // inputs, apart from the program's data.
    void SetUp() override {
        home_ = MakeTempFolder();
        fs::create_directories(home_ + "day");
        files_ = MakeTempFolder();
    }
    void TearDown() override {
        fs::remove_all(home_);
        fs::remove_all(files_);
    }

    // Binary mode keeps the CRLF line ends as written. The full path is returned for use as an
    // argument.
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(files_ + name, std::ios::binary) << text;
        return files_ + name;
    }

    std::string home_;
    std::string files_;
};

TEST_F(FileImportTest, OnlyRegularIcsAndVcfFilesAreTaken) {
    const std::string ics = Write("agenda.ics", kCalendar);
    const std::string upper = Write("RUBRICA.VCF", kContacts);
    const std::string text = Write("note.txt", "nothing");
    fs::create_directories(files_ + "folder.ics");
    fs::create_symlink(ics, files_ + "link.ics");
    // Traced through the list: agenda.ics and the link to it are taken, and so is RUBRICA.VCF
    // despite its upper-case extension. The text file, the folder named .ics, the missing .vcf and
    // the empty path are ignored. The repeated ics appears in neither list.
    const ImportSelection selection =
        SelectImportFiles({ics, text, files_ + "folder.ics", upper, files_ + "missing.vcf", ics,
                           files_ + "link.ics", ""});
    EXPECT_EQ(selection.files, (std::vector<std::string>{ics, upper, files_ + "link.ics"}));
    EXPECT_EQ(selection.ignored,
              (std::vector<std::string>{text, files_ + "folder.ics", files_ + "missing.vcf", ""}));
}

TEST_F(FileImportTest, FileArgumentsLeaveTheOptionsOutAndAreAbsolute) {
    const fs::path before = fs::current_path();
    // Relative arguments are resolved against the current folder, so the test moves into files_.
    fs::current_path(files_);
    const std::vector<std::string> files = FileArguments(
        {"/minimize", "agenda.ics", "../x/./rubrica.vcf", "/DEBUG", "/Minimize", "/tmp/a.ics"});
    // The old folder is restored before any expectation, so a failure cannot leave later tests in
    // files_.
    fs::current_path(before);
    // files_ ends in a slash, so the first parent_path only drops the empty last part, and the
    // second reaches the parent that "../" names.
    const std::string parent = fs::path(files_).parent_path().parent_path().string();
    // The three "/word" options are dropped whatever their case. "/tmp/a.ics" is kept.
    // "../x/./rubrica.vcf" comes out as the parent plus "/x/rubrica.vcf".
    EXPECT_EQ(files, (std::vector<std::string>{files_ + "agenda.ics", parent + "/x/rubrica.vcf",
                                               "/tmp/a.ics"}));
}

TEST_F(FileImportTest, ImportsIntoTheProgramsStoresAndSaysWhatCameIn) {
    DayStore days(home_);
    RepeatStore repeats(home_);
    repeats.Load();
    const std::string ics = Write("agenda.ics", kCalendar);
    const std::string vcf = Write("rubrica.vcf", kContacts);
    const std::string text = Write("note.txt", "nothing");
    std::string message;
    {
        // The Interchange lives only for the import, and the stores are checked after it is gone.
        Interchange interchange(home_, days, repeats);
        message = ImportFiles(interchange, {ics, vcf, text});
    }
    // One line per file, then the one ignored.
    EXPECT_NE(message.find(ics + ": events: 2 added"), std::string::npos) << message;
    EXPECT_NE(message.find(vcf + ": "), std::string::npos) << message;
    EXPECT_NE(message.find("Ignorato (si importano solo i file .ics e .vcf): " + text),
              std::string::npos)
        << message;

    // The repeating one went to the program's own repeat store, the other to its day.
    ASSERT_EQ(repeats.Series().size(), 1u);
    EXPECT_EQ(repeats.Series()[0].fields.title, "Yoga");
    // Days are named day-month-year, so this loads the day of the single event.
    days.LoadDay("15-01-2024", false, false);
    ASSERT_EQ(days.DayEvents.size(), 1u);
    EXPECT_EQ(days.DayEvents[0].Title.str(), "Dentista");
}

TEST_F(FileImportTest, ALaterCopyHandsItsFilesToTheRunningOne) {
    const std::string runtime = MakeTempFolder();
    InstanceGuard first(runtime);
    ASSERT_TRUE(first.Acquire());
    InstanceGuard second(runtime);
    ASSERT_FALSE(second.Acquire());
    // A path of over 4000 characters must still reach the running copy whole.
    const std::string longPath = "/" + std::string(4000, 'p') + ".ics";
    EXPECT_TRUE(second.NotifyRunningCopy(
        {"/home/anna/agenda.ics", "/home/anna/due\nrighe.vcf", "/home/anna/città.vcf", longPath}));
    int messages = 0;
    // Polls up to 200 times, 5 ms apart, about one second, until the message arrives.
    for (int i = 0; i < 200 && messages == 0; ++i) {
        messages += first.Poll();
        if (messages == 0) std::this_thread::sleep_for(5ms);
    }
    // All the paths come in a single instance message.
    EXPECT_EQ(messages, 1);
    // A path that cannot be one line is left out by the sender.
    EXPECT_EQ(
        first.TakeImportRequests(),
        (std::vector<std::string>{"/home/anna/agenda.ics", "/home/anna/città.vcf", longPath}));
    // TakeImportRequests empties the queue, so a second call finds nothing.
    EXPECT_TRUE(first.TakeImportRequests().empty());
    fs::remove_all(runtime);
}

}  // namespace
}  // namespace agendix::testing
