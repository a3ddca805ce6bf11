#pragma once
// The state of an open archive, shared by the files that work on it: the object itself
// (Archive.cpp), the integrity test (ArchiveIntegrity.cpp) and compaction (ArchiveCompaction.cpp).
// Only those include it.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/archive/Archive.h"
#include "core/archive/ArchiveChecksum.h"
#include "core/archive/ArchiveCodec.h"
#include "core/archive/ArchiveJournal.h"
#include "core/archive/ArchiveLayout.h"
#include "core/archive/DirectoryCache.h"
#include "core/platform/Clock.h"

namespace agendix {

// Why the system refused a file operation, for a message.
std::string ArchiveErrorReason(int error);

struct Archive::Impl {
    explicit Impl(Archive& archive) : owner(archive) {}

    Archive& owner;
    ArchiveFile file;
    bool readOnly = false;
    uint8_t header[layout::kHeaderSize] = {};
    int64_t size = 0;  // the file's size; nobody else changes it while we hold the lock
    bool directoryComplete = false;
    int64_t walkCursor = layout::kHeaderSize;
    DirectoryCache cache;
    // Last-used stamps of reads, written together when the object closes.
    std::map<int64_t, DirectoryRecord> pendingStamps;
    // Records that failed their check: a stamp must not reseal them and hide the damage.
    std::unordered_set<int64_t> damagedRecords;
    std::vector<uint8_t> block;

    uint8_t* Block() {
        if (block.empty()) block.resize(layout::kDataBlock);
        return block.data();
    }

    static DateTime Now() { return DefaultClock().Now(); }

    void CheckUsable() const {
        if (file.needsRecovery)
            throw ArchiveIoError(
                "The archive " + file.path +
                " could not be restored after a failed change; it will be restored "
                "when it is opened again");
    }

    void CheckWritable() const {
        CheckUsable();
        if (readOnly)
            throw ArchiveIoError("The archive " + file.path + " is open for reading only");
    }

    void Open(bool stamp);
    void OpenForReading();
    // Reads the header; a file that is not an archive is closed untouched and refused with the
    // check it failed.
    void RefuseUnlessArchive();
    void Close();

    bool ReadRecordAt(int64_t position, DirectoryRecord& record);
    void WriteRecord(int64_t position, const DirectoryRecord& record);
    int64_t Walk(int64_t cursor, DirectoryRecord& record);
    int64_t FindEntry(const std::string& name, DirectoryRecord& record);

    // Streams the stored data of the entry at position through sink (decoded unless told not
    // to); returns whether every stored byte was there.
    template <typename Sink>
    bool StreamData(int64_t position, const DirectoryRecord& record, bool decode,
                    uint32_t& dataCheck, uint32_t& storedCheck, Sink&& sink);
    int Verdict(bool complete, uint32_t dataCheck, uint32_t storedCheck,
                const DirectoryRecord& record) const;

    void Stamp(DirectoryRecord record, int64_t position);
    void FlushStamps();
    void ForgetFrom(int64_t position);
    void ForgetAt(int64_t position);
    void AfterFailedChange();

    bool WriteEntry(const std::string& name, const uint8_t* data, uint64_t count);
    void WriteEntries(const std::vector<std::pair<std::string, std::string>>& entries,
                      const std::vector<std::string>& deletes);
    void DeleteEntry(const std::string& name);
    bool UpdateEntryRecord(const std::string& name, const DirectoryRecord& record,
                           int64_t position);
    int ReadEntryText(const std::string& name, std::string& text, bool stamp);
    int ReadEntryBuffer(const std::string& name, uint8_t* buffer, bool stamp, uint32_t* count);
    int ExtractEntry(const std::string& name, const std::string& destination, bool stamp);
    int ExtractEntryToHandle(const std::string& name, int fd, bool stamp, bool unscramble);
    bool TestArchive(int mode, Tresult& result);
    int PackArchive(const std::vector<std::string>& names);
    int WastePercent();
    void RemoveStalePackFiles() const;
};

template <typename Sink>
bool Archive::Impl::StreamData(int64_t position, const DirectoryRecord& record, bool decode,
                               uint32_t& dataCheck, uint32_t& storedCheck, Sink&& sink) {
    const int64_t start = position + static_cast<int64_t>(layout::kRecordSize);
    const uint64_t stored = RecordStoredSize(record);
    // Never trust the record for more bytes than the file holds.
    const uint64_t present = std::min<uint64_t>(stored, std::max<int64_t>(0, size - start));
    uint8_t* buffer = Block();
    for (uint64_t done = 0; done < present;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<uint64_t>(layout::kDataBlock, present - done));
        const std::size_t got = file.ReadAt(start + static_cast<int64_t>(done), buffer, want);
        if (decode) {
            codec::DecodeBlock(buffer, buffer, got, dataCheck, storedCheck);
        } else {
            CrcUpdate(buffer, got, storedCheck);
        }
        if (!sink(buffer, got)) return false;
        done += got;
        if (got < want) return false;
    }
    return present == stored;
}

}  // namespace agendix
