#pragma once
// Wall-clock times of a named zone and of the machine's zone, and the instants they stand for.
//
// A zone is named by a TZID as calendars write it: a name of the system's zone database
// ("Europe/Rome", read through libical from /usr/share/zoneinfo), a UTC name, a vendor's prefix
// before a database name ("/mozilla.org/20050126_1/Europe/Rome"), a Windows name ("W. Europe
// Standard Time"), or any name with the VTIMEZONE text a file gave for it. A database name wins
// over a file's definition of the same name (the system's tables are the better kept ones), and
// a file's definition over what a vendor's prefix or a Windows name stands for.
//
// Zones are made once per process and name (and definition) and never freed, so the transitions
// libical expands for a zone stay with it: each year of a zone is worked out once, however many
// events use it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/platform/DateTime.h"

namespace agendix {

// Whole seconds since 1970-01-01 00:00 UTC.
using UtcSeconds = std::int64_t;

class TimeZone {
  public:
    // The zone a TZID names, or nullptr when neither the database nor definition (a VTIMEZONE,
    // its unfolded lines joined by "\n" or CR LF) gives it. Never throws.
    static const TimeZone* Find(std::string_view tzid, std::string_view definition = {});
    // The zone of the definition alone, whatever its name; nullptr when it does not read.
    static const TimeZone* Defined(std::string_view tzid, std::string_view definition);
    // The machine's zone: TZ as the C library sees it at the time of each call.
    static const TimeZone& Machine();

    // The TZID the zone was found by ("" for the machine's zone).
    const std::string& Id() const { return id_; }
    bool IsMachine() const { return kind_ == Kind::Machine; }
    bool IsUtc() const { return kind_ == Kind::Utc; }
    // The zone database's name of the zone ("Europe/Rome" for "W. Europe Standard Time",
    // "Etc/UTC" for UTC); "" for the machine's zone and a zone made from a definition.
    const std::string& DatabaseName() const { return databaseName_; }
    // The database zone's VTIMEZONE as libical writes it (TZID the database name); "" for the
    // machine's zone and a zone made from a definition.
    std::string DatabaseDefinition() const;

    // The instant of a wall-clock time of this zone (whole seconds). A time the clocks skip or
    // repeat gets one of the offsets around the change, as libical (or, for the machine's zone,
    // the C library's mktime) picks it.
    UtcSeconds ToUtc(DateTime wall) const;
    // The wall-clock time of this zone at an instant.
    DateTime FromUtc(UtcSeconds instant) const;

    ~TimeZone();
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
    struct Impl;
    enum class Kind { Machine, Utc, Table };
    TimeZone(Kind kind, std::string id, std::string databaseName, Impl* impl);
    // Called with libical's lock held.
    static const TimeZone* DefinedLocked(std::string_view tzid, std::string_view definition);

    Kind kind_;
    std::string id_;
    std::string databaseName_;
    Impl* impl_;  // the libical zone of a Table
};

// A wall-clock time of one zone as the wall-clock time of another at the same instant.
DateTime ConvertWallTime(DateTime wall, const TimeZone& from, const TimeZone& to);

// The name of the machine's zone: TZ (without a leading ':'), else the database name
// /etc/localtime links to, else /etc/timezone; "" when none says.
std::string MachineZoneName();

}  // namespace agendix
