/*
 * Reads, stores and removes the notes entry of a day archive, and removes the file once it holds
 * neither notes nor events. Each change opens the archive in its own block, so it is closed before
 * the file is removed.
 */
#include "core/agenda/DayNotes.h"

#include <filesystem>

#include "core/archive/Archive.h"

namespace agendix {

namespace {

constexpr const char* kEventsEntry = "events.dat";
constexpr const char* kNotesEntry = "notes.dat";

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

void RemoveFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

std::string ReadDayNotes(const std::string& path) {
    std::string text;
    // Checked first, so a day with no archive is not opened.
    if (!FileExists(path)) return text;
    Archive archive(path);
    if (archive.HasEntry(kNotesEntry)) archive.ReadEntryText(kNotesEntry, text, false);
    return text;
}

void WriteDayNotes(const std::string& path, const std::string& text) {
    if (text.empty() && !FileExists(path)) return;  // nothing to store, nothing to remove
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    bool empty = false;
    {
        Archive archive(path);
        if (!text.empty()) {
            archive.WriteEntryText(kNotesEntry, text);
        } else {
            if (archive.HasEntry(kNotesEntry)) archive.DeleteEntry(kNotesEntry);
            // Checked after the delete, so the file goes only when no events remain.
            empty = !archive.HasEntry(kEventsEntry);
        }
    }
    // The archive was closed when its block ended, before the file is removed.
    if (empty) RemoveFile(path);
}

bool RemoveDayNotes(const std::string& path) {
    if (!FileExists(path)) return false;
    bool removed = false;
    bool eventsLeft = false;
    {
        Archive archive(path);
        if (archive.HasEntry(kNotesEntry)) {
            archive.DeleteEntry(kNotesEntry);
            removed = true;
        }
        eventsLeft = archive.HasEntry(kEventsEntry);
    }
    // Runs whether or not notes were removed, so an archive without events goes even when it had
    // no notes.
    if (!eventsLeft) RemoveFile(path);
    return removed;
}

}  // namespace agendix
