#include "core/platform/TimeZone.h"

#include <gtest/gtest.h>

#include <string>

#include "support/ScopedMachineZone.h"

namespace agendix {
namespace {

DateTime At(int year, int month, int day, int hour, int minute = 0) {
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, 0);
}

// Seconds since 1970 of a UTC time, from the civil day count (no zone involved).
UtcSeconds Utc(int year, int month, int day, int hour, int minute = 0) {
    return static_cast<UtcSeconds>(EncodeDate(year, month, day) - EncodeDate(1970, 1, 1)) * 86400 +
           hour * 3600 + minute * 60;
}

std::string Text(DateTime value) {
    const DateParts d = DecodeDate(value + 0.5 / 86400.0);
    const TimeParts t = DecodeTime(value + 0.5 / 86400.0);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day, t.hour,
                  t.minute);
    return text;
}

// Bangkok as Exchange writes it: one observance, no summer time.
constexpr const char* kBangkok =
    "BEGIN:VTIMEZONE\n"
    "TZID:Bangkok\\, Hanoi\\, Jakarta\n"
    "BEGIN:STANDARD\n"
    "DTSTART:16010101T000000\n"
    "TZOFFSETFROM:+0700\n"
    "TZOFFSETTO:+0700\n"
    "END:STANDARD\n"
    "END:VTIMEZONE";

struct ZoneCase {
    const char* tzid;
    const char* definition;
    DateTime wall;
    UtcSeconds utc;
};

// From the zone tables: New York EST -5 until 10 March 2024 02:00, EDT -4 after; Rome CET +1
// until 31 March 2024 02:00, CEST +2 after; Bangkok +7 all year.
TEST(TimeZone, WallTimesOfNamedZonesAreTheirInstants) {
    const ZoneCase cases[] = {
        {"America/New_York", "", At(2024, 3, 7, 9), Utc(2024, 3, 7, 14)},
        {"America/New_York", "", At(2024, 3, 14, 9), Utc(2024, 3, 14, 13)},
        {"America/New_York", "", At(2024, 11, 4, 9), Utc(2024, 11, 4, 14)},
        {"Europe/Rome", "", At(2024, 3, 30, 15), Utc(2024, 3, 30, 14)},
        {"Europe/Rome", "", At(2024, 4, 4, 15), Utc(2024, 4, 4, 13)},
        {"Eastern Standard Time", "", At(2024, 3, 14, 9), Utc(2024, 3, 14, 13)},
        {"/mozilla.org/20050126_1/Europe/Rome", "", At(2024, 7, 1, 12), Utc(2024, 7, 1, 10)},
        {"UTC", "", At(2024, 7, 1, 12), Utc(2024, 7, 1, 12)},
        {"Bangkok, Hanoi, Jakarta", kBangkok, At(2024, 1, 15, 9), Utc(2024, 1, 15, 2)},
        {"Bangkok, Hanoi, Jakarta", kBangkok, At(2024, 7, 15, 9), Utc(2024, 7, 15, 2)},
    };
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(std::string(c.tzid) + " " + Text(c.wall));
        const TimeZone* zone = TimeZone::Find(c.tzid, c.definition);
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(zone->ToUtc(c.wall), c.utc);
        EXPECT_EQ(Text(zone->FromUtc(c.utc)), Text(c.wall));
    }
}

TEST(TimeZone, TheMachineZoneFollowsTz) {
    ScopedMachineZone rome("Europe/Rome");
    const TimeZone& machine = TimeZone::Machine();
    const TimeZone* newYork = TimeZone::Find("America/New_York");
    ASSERT_NE(newYork, nullptr);
    // The weeks between the two changes of 2024: 09:00 in New York is 14:00 in Rome.
    EXPECT_EQ(Text(ConvertWallTime(At(2024, 3, 7, 9), *newYork, machine)), "2024-03-07 15:00");
    EXPECT_EQ(Text(ConvertWallTime(At(2024, 3, 14, 9), *newYork, machine)), "2024-03-14 14:00");
    EXPECT_EQ(Text(ConvertWallTime(At(2024, 3, 21, 9), *newYork, machine)), "2024-03-21 14:00");
    EXPECT_EQ(Text(ConvertWallTime(At(2024, 4, 4, 9), *newYork, machine)), "2024-04-04 15:00");
    EXPECT_EQ(Text(ConvertWallTime(At(2024, 3, 14, 14), machine, *newYork)), "2024-03-14 09:00");

    ScopedMachineZone::Set("America/New_York");
    EXPECT_EQ(machine.ToUtc(At(2024, 3, 14, 9)), Utc(2024, 3, 14, 13));
    EXPECT_EQ(MachineZoneName(), "America/New_York");
    ScopedMachineZone::Set(":Europe/Rome");
    EXPECT_EQ(MachineZoneName(), "Europe/Rome");
}

TEST(TimeZone, NamesThatGiveNoZone) {
    for (const char* name :
         {"", "Mars/Olympus", "../../etc/passwd", "Europe//Rome", "W. Nowhere Standard Time"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TimeZone::Find(name), nullptr);
    }
    // A definition that is not a VTIMEZONE, or is cut short, gives none either.
    EXPECT_EQ(TimeZone::Find("Cut", "BEGIN:VTIMEZONE\nTZID:Cut\nBEGIN:STANDARD"), nullptr);
    EXPECT_EQ(TimeZone::Find("Event", "BEGIN:VEVENT\nEND:VEVENT"), nullptr);
    // A database name wins over a file's definition of it.
    const TimeZone* rome = TimeZone::Find("Europe/Rome", kBangkok);
    ASSERT_NE(rome, nullptr);
    EXPECT_EQ(rome->ToUtc(At(2024, 1, 15, 9)), Utc(2024, 1, 15, 8));
}

}  // namespace
}  // namespace agendix
