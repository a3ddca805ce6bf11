// Arbitrary bytes opened as an archive: every reader, both tests, the waste measure, then a write,
// a delete and a compaction. Nothing may crash, and what the archive promises must hold.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/archive/Archive.h"
#include "core/archive/ArchiveJournal.h"

using namespace agendix;

namespace {

std::string ScratchFile() {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(base) + "/agendix-fuzz-" + std::to_string(getpid()) + ".agx";
}

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

void Exercise(const std::string& path) {
    Archive archive(path);
    std::vector<std::string> names;
    archive.ListEntries(names);
    std::vector<uint8_t> buffer(kMaxBufferEntry);
    const int sink = ::open("/dev/null", O_WRONLY);
    for (const std::string& name : names) {
        std::string text;
        archive.ReadEntryText(name, text);
        archive.ReadEntryBuffer(name, buffer.data());
        EntryInfo info;
        archive.GetEntryInfo(name, info);
        archive.ExtractEntryToHandle(name, sink, true, true);
        archive.ExtractEntryToHandle(name, sink, false, false);
    }
    ::close(sink);
    Tresult quick, deep;
    const bool quickSound = archive.TestArchive(0, quick);
    archive.TestArchive(2, deep);
    const int waste = archive.WastePercent();
    Require(waste >= 0 && waste <= 100);
    DirectoryRecord record;
    for (int64_t p = archive.FindFirstEntry(record); p >= 0; p = archive.FindNextEntry(record)) {
    }

    // Writing to a sound chain keeps it sound and gives the entry back.
    archive.WriteEntryText("fuzz.new", "written by the fuzzer");
    std::string back;
    if (quickSound) {
        Require(archive.ReadEntryText("fuzz.new", back, false) == kEntryOk);
        Require(back == "written by the fuzzer");
        Require(archive.TestArchive(0, quick));
    }
    if (!names.empty()) archive.DeleteEntry(names.front());
    if (archive.PackArchive() == 0) {
        Require(archive.WastePercent() == 0);
        Require(archive.TestArchive(0, quick));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        SetArchiveSync(false);
        return ScratchFile();
    }();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    try {
        Exercise(path);
    } catch (const ArchiveError&) {
        // A refused file or an I/O error is an answer, not a crash.
    }
    ::unlink(path.c_str());
    ::unlink(JournalPathOf(path).c_str());
    return 0;
}
