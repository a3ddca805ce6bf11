#include "core/interchange/MachineZone.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "core/archive/Archive.h"
#include "core/interchange/CalendarBridge.h"
#include "core/interchange/ICalendarZones.h"
#include "core/platform/TimeZone.h"

namespace agendix {

namespace {

std::string RecordedZone(const std::string& path) {
    std::ifstream in(path);
    std::string name;
    if (in) std::getline(in, name);
    return name;
}

// Written whole under another name and renamed over the old one.
bool RecordZone(const std::string& path, const std::string& name) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << name << "\n";
        if (!out.flush()) return false;
    }
    std::filesystem::rename(temporary, path, ec);
    return !ec;
}

}  // namespace

std::string MachineZonePath(const std::string& appDir) {
    return appDir + "interchange/machine-zone";
}

int FollowMachineZone(const std::string& appDir, CalendarBridge& calendar) {
    const std::string name = MachineZoneName();
    const std::string path = MachineZonePath(appDir);
    // A machine whose zone has no name cannot tell a change: its events stay as they are.
    const std::string recorded = RecordedZone(path);
    if (name.empty() || name.find('\n') != std::string::npos || recorded == name) return 0;
    const TimeZone* before = TimeZone::Find(recorded);
    int moved = 0;
    bool failed = false;
    calendar.BeginBatch();
    try {
        for (const CalendarBridge::Entry& entry : calendar.List()) {
            std::vector<CalendarItem> items = calendar.Get(entry.uid);
            if (items.empty() || !items[0].rrule.empty() || ZoneNameOf(items[0]).empty()) continue;
            CalendarItem& item = items[0];
            // Get gives an event not edited here at the times its lines give now. One edited
            // here keeps its instant in the zone the folder was in, and its lines as read no
            // longer count, then or at any later change.
            CalendarItem asRead = item;
            ProjectToMachineZone(asRead);
            const bool followsLines =
                !item.startLine.empty() && asRead.start == item.start && asRead.end == item.end;
            if (!followsLines) {
                if (!before) continue;
                auto shift = [before](const LocalDateTime& t) {
                    return LocalFromDateTime(
                        ConvertWallTime(DateTimeFromLocal(t), *before, TimeZone::Machine()));
                };
                item.start = shift(item.start);
                item.end = shift(item.end);
                item.startLine.clear();
                item.endLine.clear();
            }
            if (calendar.Put(items).status == PutStatus::Updated) ++moved;
        }
    } catch (const ArchiveError&) {
        failed = true;
    }
    try {
        calendar.CommitBatch();
    } catch (const ArchiveError&) {
        failed = true;
    }
    if (!failed) RecordZone(path, name);
    return moved;
}

}  // namespace agendix
