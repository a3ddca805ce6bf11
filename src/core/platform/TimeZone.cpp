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

UtcSeconds NaiveSeconds(DateTime wall) {
    if (!std::isfinite(wall)) return 0;
    const double seconds = std::round(wall * 86400.0);
    const double held = seconds > kSecondsBound    ? kSecondsBound
                        : seconds < -kSecondsBound ? -kSecondsBound
                                                   : seconds;
    return static_cast<UtcSeconds>(held) - kUnixEpochDay * 86400;
}

DateTime FromNaiveSeconds(UtcSeconds seconds) {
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
    icalerror_set_errors_are_fatal(0);
    icaltimezone* zone = icaltimezone_get_builtin_timezone(std::string(name).c_str());
    icalerrno = ICAL_NO_ERROR;
    return zone;
}

// The database zone a TZID names, with vendor prefixes and Windows names; nullptr when none.
// isUtc is set for a UTC name. Called with the lock held.
icaltimezone* NamedZone(std::string_view tzid, bool& isUtc) {
    isUtc = IsUtcName(tzid);
    if (isUtc) return nullptr;
    if (icaltimezone* zone = DatabaseZone(tzid)) return zone;
    // "/mozilla.org/20050126_1/Europe/Rome", "/freeassociation.sourceforge.net/Tzfile/Europe/Rome".
    if (!tzid.empty() && tzid.front() == '/') {
        for (std::size_t slash = tzid.find('/', 1); slash != std::string_view::npos;
             slash = tzid.find('/', slash + 1))
            if (icaltimezone* zone = DatabaseZone(tzid.substr(slash + 1))) return zone;
    }
    const std::string_view mapped = ZoneNameOfWindowsZone(tzid);
    if (!mapped.empty()) {
        isUtc = IsUtcName(mapped);
        return isUtc ? nullptr : DatabaseZone(mapped);
    }
    return nullptr;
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
    if (!icaltimezone_set_component(zone, component)) {
        icalcomponent_free(component);
        icaltimezone_free(zone, 1);
        return nullptr;
    }
    return zone;
}

}  // namespace

TimeZone::TimeZone(Kind kind, std::string id, Impl* impl)
    : kind_(kind), id_(std::move(id)), impl_(impl) {}

TimeZone::~TimeZone() {
    if (impl_ && impl_->owned) icaltimezone_free(impl_->zone, 1);
    delete impl_;
}

const TimeZone& TimeZone::Machine() {
    static const TimeZone machine(Kind::Machine, std::string(), nullptr);
    return machine;
}

const TimeZone* TimeZone::Find(std::string_view tzid, std::string_view definition) {
    if (tzid.empty()) return nullptr;
    // Made once and kept for the process: callers hold plain pointers.
    static std::map<std::string, std::unique_ptr<TimeZone>, std::less<>> byName;
    static std::map<std::string, std::map<std::string, std::unique_ptr<TimeZone>, std::less<>>,
                    std::less<>>
        byDefinition;
    std::lock_guard<std::mutex> hold(LibicalLock());
    if (auto found = byName.find(tzid); found != byName.end()) {
        if (found->second || definition.empty()) return found->second.get();
    } else {
        bool isUtc = false;
        icaltimezone* zone = NamedZone(tzid, isUtc);
        std::unique_ptr<TimeZone> made;
        if (isUtc)
            made.reset(new TimeZone(Kind::Utc, std::string(tzid), nullptr));
        else if (zone)
            made.reset(new TimeZone(Kind::Table, std::string(tzid), new Impl{zone, false}));
        TimeZone* result = made.get();
        byName.emplace(std::string(tzid), std::move(made));
        if (result || definition.empty()) return result;
    }
    auto& definitions = byDefinition[std::string(tzid)];
    if (auto found = definitions.find(definition); found != definitions.end())
        return found->second.get();
    std::unique_ptr<TimeZone> made;
    if (icaltimezone* zone = DefinedZone(definition))
        made.reset(new TimeZone(Kind::Table, std::string(tzid), new Impl{zone, true}));
    TimeZone* result = made.get();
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
            tm.tm_isdst = -1;
            const std::time_t result = std::mktime(&tm);
            return result == static_cast<std::time_t>(-1) ? naive : static_cast<UtcSeconds>(result);
        }
        case Kind::Table:
            break;
    }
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
    icaltimetype tt = IcalTime(instant);
    std::lock_guard<std::mutex> hold(LibicalLock());
    icaltimezone_convert_time(&tt, icaltimezone_get_utc_timezone(), impl_->zone);
    return FromNaiveSeconds(NaiveOf(tt));
}

DateTime ConvertWallTime(DateTime wall, const TimeZone& from, const TimeZone& to) {
    if (&from == &to) return wall;
    return to.FromUtc(from.ToUtc(wall));
}

std::string MachineZoneName() {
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
