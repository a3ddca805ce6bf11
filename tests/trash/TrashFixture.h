/*
 * Test support for the trash tests. ClockFixed installs its own FixedClock as the program's
 * default clock for as long as it lives, and clears the default to null when it goes. TrashFolder
 * gives each test an empty folder under /tmp as home_, with a trailing slash, and deletes it
 * afterwards. The inline builders return calendar and vCard bodies with CRLF line ends, and the
 * test files import these or pass them to the trash. A test usually creates a ClockFixed inside
 * its body, after SetUp has made the folder, and moves time forward with Set.
 */
#pragma once
// A fresh program folder for each test, removed afterwards, and the texts the trash tests share.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/platform/Clock.h"

namespace agendix::testing {

// The program's clock fixed for the test's life.
class ClockFixed {
  public:
    // The default clock points at the member clock_, so this object must outlive every read of the
    // default clock that it is meant to govern.
    explicit ClockFixed(DateTime now) : clock_(now) { SetDefaultClock(&clock_); }
    ~ClockFixed() { SetDefaultClock(nullptr); }
    void Set(DateTime now) { clock_.Set(now); }

  private:
    FixedClock clock_;
};

class TrashFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/agendix-trash-XXXXXX";
        // mkdtemp creates the folder and rewrites the XXXXXX in pattern in place, so pattern holds
        // the real path once the call succeeds.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The trailing slash lets tests and stores join file names onto home_ by plain
        // concatenation.
        home_ = std::string(pattern) + "/";
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports a failed removal in ec instead of throwing during
        // teardown.
        std::filesystem::remove_all(home_, ec);
    }
    std::string home_;
};

// Only the header and footer are added, so every component passed in must already end with CRLF.
inline std::string CalendarOf(const std::string& components) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Another client//EN\r\n" + components +
           "END:VCALENDAR\r\n";
}

// A weekly series with an alarm, a property of another program and one changed occurrence.
inline std::string SeriesCalendar(const std::string& uid) {
    // The second VEVENT repeats the UID and carries RECURRENCE-ID, which makes it the moved
    // occurrence of the series rather than an event of its own.
    return CalendarOf("BEGIN:VEVENT\r\nUID:" + uid +
                      "\r\nDTSTAMP:20261201T090000Z\r\nDTSTART:20270301T090000\r\n"
                      "DTEND:20270301T100000\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\n"
                      "SUMMARY:Team meeting\r\nLOCATION:Room 4\r\nCATEGORIES:WORK\r\n"
                      "X-OTHER-CLIENT:kept\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
                      "DESCRIPTION:Soon\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\n"
                      "BEGIN:VEVENT\r\nUID:" +
                      uid +
                      "\r\nDTSTAMP:20261201T090000Z\r\nRECURRENCE-ID:20270308T090000\r\n"
                      "DTSTART:20270308T110000\r\nDTEND:20270308T120000\r\n"
                      "SUMMARY:Team meeting (moved)\r\nEND:VEVENT\r\n");
}

inline std::string PlainCalendar(const std::string& uid, const std::string& title) {
    return CalendarOf("BEGIN:VEVENT\r\nUID:" + uid +
                      "\r\nDTSTAMP:20261201T090000Z\r\nDTSTART:20270305T103000\r\n"
                      "DTEND:20270305T113000\r\nSUMMARY:" +
                      title + "\r\nEND:VEVENT\r\n");
}

inline std::string ContactCardText(const std::string& uid) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid +
           "\r\nFN:Anna Bianchi\r\nN:Bianchi;Anna;;;\r\nTEL;TYPE=work:+39 06 111\r\n"
           "TEL;TYPE=home:+39 06 222\r\nORG:Studio Bianchi\r\nTITLE:Architect\r\n"
           "NOTE:idraulico\r\nEND:VCARD\r\n";
}

}  // namespace agendix::testing
