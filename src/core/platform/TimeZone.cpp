/*
 * Maps calendar TZIDs to TimeZone objects and converts wall-clock DateTime values to and from UTC
 * seconds. Find resolves a name through process-lifetime caches in turn: database and UTC names,
 * then a VTIMEZONE definition through DefinedLocked, then vendor-prefixed or Windows aliases.
 * Every lookup and every libical conversion runs under one shared mutex. Conversions pass through
 * naive seconds, a DateTime counted as if it were UTC, which IcalTime and NaiveOf turn into and
 * out of libical's broken-down time. The machine's zone goes through mktime and localtime_r
 * instead.
 */
#include "core/platform/TimeZone.h"

#include <libical/ical.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>

#include "core/interchange/WindowsZoneNames.h"
#include "core/platform/AsciiCase.h"

namespace agendix {

// Present only for Table zones; Machine and Utc zones carry a null impl_, and ToUtc and FromUtc
// return before touching it.
struct TimeZone::Impl {
    icaltimezone* zone = nullptr;
    bool owned = false;
};

namespace {

// libical keeps its zones and their expansions in shared tables without a lock of its own.
std::mutex& LibicalLock() {
    static std::mutex lock;
    return lock;
}

// 1970-01-01 counted from 30 December 1899.
constexpr long long kUnixEpochDay = 25569;
// Years 1 to 9999 in seconds: anything beyond is held there, so no arithmetic overflows.
constexpr double kSecondsBound = 4e11;

// Turns a DateTime (days counted from 30 December 1899, time of day as the fraction) into seconds
// since the Unix epoch read as UTC, rounded to the nearest second and held at plus or minus 4e11.
// Example: 25569.5 gives 43200, noon on 1970-01-01. NaN or infinity gives 0.
UtcSeconds NaiveSeconds(DateTime wall) {
    if (!std::isfinite(wall)) return 0;
    const double seconds = std::round(wall * 86400.0);
    const double held = seconds > kSecondsBound    ? kSecondsBound
                        : seconds < -kSecondsBound ? -kSecondsBound
                                                   : seconds;
    return static_cast<UtcSeconds>(held) - kUnixEpochDay * 86400;
}

DateTime FromNaiveSeconds(UtcSeconds seconds) {
    // Floor division, so negative seconds fall on the previous day with a non-negative rest: -1
    // gives days -1 and rest 86399, which is 23:59:59 on 31 December 1969.
    long long days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const long long rest = seconds - days * 86400;
    return static_cast<DateTime>(days + kUnixEpochDay) +
           EncodeTime(static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                      static_cast<int>(rest % 60));
}

icaltimetype IcalTime(UtcSeconds naive) {
    const DateTime value = FromNaiveSeconds(naive);
    const DateParts d = DecodeDate(value);
    const TimeParts t = DecodeTime(value);
    icaltimetype tt = icaltime_null_time();
    tt.year = d.year;
    tt.month = d.month;
    tt.day = d.day;
    tt.hour = t.hour;
    tt.minute = t.minute;
    tt.second = t.second;
    return tt;
}

UtcSeconds NaiveOf(const icaltimetype& tt) {
    if (!IsValidDate(tt.year, tt.month, tt.day)) return 0;
    return NaiveSeconds(EncodeDate(tt.year, tt.month, tt.day) +
                        EncodeTime(tt.hour, tt.minute, tt.second));
}

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (LowerAscii(a[k]) != LowerAscii(b[k])) return false;
    return true;
}

// Compares case-insensitively, so "utc" and "ETC/GMT" match; only whole names are compared, so
// "Etc/GMT+1" does not.
bool IsUtcName(std::string_view tzid) {
    static const std::string_view names[] = {
        "UTC",           "GMT",      "Z",         "Etc/UTC", "Etc/GMT",
        "Etc/Universal", "Etc/Zulu", "Universal", "Zulu",    "Coordinated Universal Time"};
    for (std::string_view name : names)
        if (SameNoCase(tzid, name)) return true;
    return false;
}

// Zone database names only: the builtin lookup turns a name into a file path.
bool IsZoneDatabaseName(std::string_view name) {
    // Rejects leading, trailing and doubled slashes, lengths over 64, and any character other than
    // letters, digits, '_', '-', '+' and '/'. Example: "Europe/Rome" passes, while "Europe//Rome"
    // and "../x" fail.
    if (name.empty() || name.size() > 64 || name.front() == '/' || name.back() == '/') return false;
    char previous = '/';
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+' || c == '/';
        if (!ok || (c == '/' && previous == '/')) return false;
        previous = c;
    }
    return true;
}

// Called with the lock held.
icaltimezone* DatabaseZone(std::string_view name) {
    if (!IsZoneDatabaseName(name)) return nullptr;
    // Errors are made non-fatal so that an unknown name returns null, and icalerrno is cleared so
    // the failure is not left behind for later libical calls.
    icalerror_set_errors_are_fatal(0);
    icaltimezone* zone = icaltimezone_get_builtin_timezone(std::string(name).c_str());
    icalerrno = ICAL_NO_ERROR;
    return zone;
}

// The database name a vendor's prefix ("/mozilla.org/20050126_1/Europe/Rome",
// "/freeassociation.sourceforge.net/Tzfile/Europe/Rome") or a Windows name stands for; "" when
// none. Called with the lock held.
std::string AliasedName(std::string_view tzid) {
    if (!tzid.empty() && tzid.front() == '/') {
        // Tries each suffix after a slash, longest first: for
        // "/mozilla.org/20050126_1/Europe/Rome" it tests "20050126_1/Europe/Rome", then
        // "Europe/Rome", and returns the first one the database knows.
        for (std::size_t slash = tzid.find('/', 1); slash != std::string_view::npos;
             slash = tzid.find('/', slash + 1))
            if (DatabaseZone(tzid.substr(slash + 1))) return std::string(tzid.substr(slash + 1));
    }
    return std::string(ZoneNameOfWindowsZone(tzid));
}

bool StartsWithNoCase(std::string_view line, std::string_view head) {
    return line.size() >= head.size() && SameNoCase(line.substr(0, head.size()), head);
}

// A zone made from a VTIMEZONE text, or nullptr when the text is not one. Called with the lock
// held.
icaltimezone* DefinedZone(std::string_view definition) {
    // libical complains on standard error about unbalanced blocks: they go no further.
    std::string text;
    text.reserve(definition.size() + 64);
    // depth counts nested BEGIN/END blocks. A top-level block other than VTIMEZONE, an END without
    // a BEGIN, or blocks left open reject the text before libical parses it.
    int depth = 0;
    bool sawZone = false;
    std::size_t start = 0;
    while (start < definition.size()) {
        std::size_t end = definition.find('\n', start);
        if (end == std::string_view::npos) end = definition.size();
        std::string_view line = definition.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        if (line.empty()) continue;
        if (StartsWithNoCase(line, "BEGIN:")) {
            if (depth == 0 && !StartsWithNoCase(line, "BEGIN:VTIMEZONE")) return nullptr;
            sawZone = true;
            ++depth;
        } else if (StartsWithNoCase(line, "END:")) {
            if (--depth < 0) return nullptr;
        } else if (line.front() == ' ' || line.front() == '\t') {
            return nullptr;  // folded text: the caller unfolds
        }
        // Lines are rejoined with CR LF, whichever ending the caller used.
        text.append(line);
        text.append("\r\n");
    }
    if (!sawZone || depth != 0) return nullptr;
    icalerror_set_errors_are_fatal(0);
    icalcomponent* component = icalparser_parse_string(text.c_str());
    icalerrno = ICAL_NO_ERROR;
    if (!component) return nullptr;
    if (icalcomponent_isa(component) != ICAL_VTIMEZONE_COMPONENT) {
        icalcomponent_free(component);
        return nullptr;
    }
    icaltimezone* zone = icaltimezone_new();
    // A zone made here is freed later by ~TimeZone, because owned is set; on failure the component
    // and the new zone are released at once.
    if (!icaltimezone_set_component(zone, component)) {
        icalcomponent_free(component);
        icaltimezone_free(zone, 1);
        return nullptr;
    }
    return zone;
}

}  // namespace

TimeZone::TimeZone(Kind kind, std::string id, std::string databaseName, Impl* impl)
    : kind_(kind), id_(std::move(id)), databaseName_(std::move(databaseName)), impl_(impl) {}

TimeZone::~TimeZone() {
    // Only zones built from a definition are freed; database zones come from libical's builtin
    // table.
    if (impl_ && impl_->owned) icaltimezone_free(impl_->zone, 1);
    delete impl_;
}

const TimeZone& TimeZone::Machine() {
    static const TimeZone machine(Kind::Machine, std::string(), std::string(), nullptr);
    return machine;
}

// Zones are made once and kept for the process: callers hold plain pointers. Each map holds
// nullptr for a name that gives no zone, so it is not looked up again.
namespace {
using ZoneMap = std::map<std::string, std::unique_ptr<TimeZone>, std::less<>>;
ZoneMap& DatabaseZones() {
    static ZoneMap zones;
    return zones;
}
ZoneMap& AliasZones() {
    static ZoneMap zones;
    return zones;
}
// Keyed first by TZID and then by the full definition text, so two files that give different
// VTIMEZONEs for one name get separate zones.
std::map<std::string, ZoneMap, std::less<>>& DefinedZones() {
    static std::map<std::string, ZoneMap, std::less<>> zones;
    return zones;
}
}  // namespace

const TimeZone* TimeZone::Find(std::string_view tzid, std::string_view definition) {
    if (tzid.empty()) return nullptr;
    std::lock_guard<std::mutex> hold(LibicalLock());
    ZoneMap& database = DatabaseZones();
    auto exact = database.find(tzid);
    if (exact == database.end()) {
        std::unique_ptr<TimeZone> made;
        if (IsUtcName(tzid))
            made.reset(new TimeZone(Kind::Utc, std::string(tzid), "Etc/UTC", nullptr));
        else if (icaltimezone* zone = DatabaseZone(tzid))
            made.reset(new TimeZone(Kind::Table, std::string(tzid), std::string(tzid),
                                    new Impl{zone, false}));
        // Stored even when made is null, so a name such as "W. Europe Standard Time" is checked
        // against the database only once before the definition and alias steps.
        exact = database.emplace(std::string(tzid), std::move(made)).first;
    }
    if (exact->second) return exact->second.get();
    // A definition is used only when the exact name is neither a database name nor a UTC name, and
    // it is tried before any alias; a definition that does not read falls through to the alias
    // lookup.
    if (!definition.empty())
        if (const TimeZone* defined = DefinedLocked(tzid, definition)) return defined;
    ZoneMap& aliases = AliasZones();
    auto alias = aliases.find(tzid);
    if (alias == aliases.end()) {
        std::unique_ptr<TimeZone> made;
        const std::string name = AliasedName(tzid);
        // When the alias leads to a UTC name, a Utc zone is made that keeps the caller's TZID as
        // its Id.
        if (IsUtcName(name))
            made.reset(new TimeZone(Kind::Utc, std::string(tzid), "Etc/UTC", nullptr));
        else if (icaltimezone* zone = DatabaseZone(name))
            made.reset(new TimeZone(Kind::Table, std::string(tzid), name, new Impl{zone, false}));
        alias = aliases.emplace(std::string(tzid), std::move(made)).first;
    }
    return alias->second.get();
}

const TimeZone* TimeZone::Defined(std::string_view tzid, std::string_view definition) {
    if (tzid.empty() || definition.empty()) return nullptr;
    std::lock_guard<std::mutex> hold(LibicalLock());
    return DefinedLocked(tzid, definition);
}

const TimeZone* TimeZone::DefinedLocked(std::string_view tzid, std::string_view definition) {
    // operator[] creates an empty inner map for a new TZID. An unreadable definition is stored as
    // null, so the same text is not parsed again.
    ZoneMap& definitions = DefinedZones()[std::string(tzid)];
    if (auto found = definitions.find(definition); found != definitions.end())
        return found->second.get();
    std::unique_ptr<TimeZone> made;
    if (icaltimezone* zone = DefinedZone(definition))
        made.reset(
            new TimeZone(Kind::Table, std::string(tzid), std::string(), new Impl{zone, true}));
    const TimeZone* result = made.get();
    definitions.emplace(std::string(definition), std::move(made));
    return result;
}

UtcSeconds TimeZone::ToUtc(DateTime wall) const {
    const UtcSeconds naive = NaiveSeconds(wall);
    switch (kind_) {
        case Kind::Utc:
            return naive;
        case Kind::Machine: {
            const DateTime value = FromNaiveSeconds(naive);
            const DateParts d = DecodeDate(value);
            const TimeParts t = DecodeTime(value);
            std::tm tm{};
            tm.tm_year = d.year - 1900;
            tm.tm_mon = d.month - 1;
            tm.tm_mday = d.day;
            tm.tm_hour = t.hour;
            tm.tm_min = t.minute;
            tm.tm_sec = t.second;
            // -1 lets mktime decide whether daylight saving applies. If mktime returns -1, the
            // wall time is read as UTC instead.
            tm.tm_isdst = -1;
            const std::time_t result = std::mktime(&tm);
            return result == static_cast<std::time_t>(-1) ? naive : static_cast<UtcSeconds>(result);
        }
        case Kind::Table:
            break;
    }
    // Reached only by Table zones, whose impl_ is never null; tt is built before the lock is
    // taken, so only the libical call is serialised.
    icaltimetype tt = IcalTime(naive);
    std::lock_guard<std::mutex> hold(LibicalLock());
    icaltimezone_convert_time(&tt, impl_->zone, icaltimezone_get_utc_timezone());
    return NaiveOf(tt);
}

DateTime TimeZone::FromUtc(UtcSeconds instant) const {
    switch (kind_) {
        case Kind::Utc:
            return FromNaiveSeconds(instant);
        case Kind::Machine: {
            const std::time_t t = static_cast<std::time_t>(instant);
            std::tm tm{};
            if (!localtime_r(&t, &tm)) return FromNaiveSeconds(instant);
            return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
                   EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec);
        }
        case Kind::Table:
            break;
    }
    // The instant is taken as naive UTC wall time, converted into the zone, then read back through
    // naive seconds to a DateTime.
    icaltimetype tt = IcalTime(instant);
    std::lock_guard<std::mutex> hold(LibicalLock());
    icaltimezone_convert_time(&tt, icaltimezone_get_utc_timezone(), impl_->zone);
    return FromNaiveSeconds(NaiveOf(tt));
}

std::string TimeZone::DatabaseDefinition() const {
    // A zone found by alias keeps its database name, so a Windows name yields the VTIMEZONE of its
    // database zone.
    if (databaseName_.empty()) return {};
    std::lock_guard<std::mutex> hold(LibicalLock());
    icaltimezone* zone = DatabaseZone(databaseName_);
    icalcomponent* component = zone ? icaltimezone_get_component(zone) : nullptr;
    char* text = component ? icalcomponent_as_ical_string_r(component) : nullptr;
    std::string out = text ? text : "";
    icalmemory_free_buffer(text);
    return out;
}

DateTime ConvertWallTime(DateTime wall, const TimeZone& from, const TimeZone& to) {
    // The same object returns wall unchanged, skipping the rounding to whole seconds that the
    // round trip would apply.
    if (&from == &to) return wall;
    return to.FromUtc(from.ToUtc(wall));
}

std::string MachineZoneName() {
    // Example: TZ=":/usr/share/zoneinfo/Europe/Rome" gives "Europe/Rome"; a POSIX rule string such
    // as "CET-1CEST" is returned as it stands.
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string_view name(tz);
        if (name.front() == ':') name.remove_prefix(1);
        constexpr std::string_view kPrefix = "/usr/share/zoneinfo/";
        if (name.starts_with(kPrefix)) name.remove_prefix(kPrefix.size());
        return std::string(name);
    }
    std::error_code ec;
    const std::filesystem::path link = std::filesystem::read_symlink("/etc/localtime", ec);
    if (!ec) {
        const std::string text = link.string();
        const std::size_t at = text.find("zoneinfo/");
        // Takes everything after the first "zoneinfo/" (9 characters), so
        // "/usr/share/zoneinfo/Europe/Rome" gives "Europe/Rome"; a relative link works the same
        // way.
        if (at != std::string::npos) return text.substr(at + 9);
    }
    std::ifstream file("/etc/timezone");
    std::string name;
    if (file && std::getline(file, name)) {
        while (!name.empty() && (name.back() == ' ' || name.back() == '\r')) name.pop_back();
        return name;
    }
    return {};
}

}  // namespace agendix
