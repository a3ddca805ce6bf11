#pragma once
// The container every file of the program is kept in: a 28-byte header, then entries back to
// back, each a sealed 100-byte directory record followed by its scrambled data. The layout is in
// ArchiveLayout.h and docs/archive-format.md, its byte encoding in ArchiveCodec; the object is in
// Archive.cpp, its integrity test in ArchiveIntegrity.cpp and compaction in ArchiveCompaction.cpp.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/AsciiCase.h"
#include "core/platform/DateTime.h"

namespace agendix {

// Base of every archive fault; carries only its message.
class ArchiveError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
class ArchiveNameError : public ArchiveError {
  public:
    using ArchiveError::ArchiveError;
};
class ArchiveChecksumError : public ArchiveError {
  public:
    using ArchiveError::ArchiveError;
};
class ArchiveHeaderError : public ArchiveError {
  public:
    using ArchiveError::ArchiveError;
};
// The file could not be opened, written or sought; the message names the file and the reason.
class ArchiveIoError : public ArchiveError {
  public:
    using ArchiveError::ArchiveError;
};
// Another program (or another object of this one) holds the file: nothing was read or written.
class ArchiveInUseError : public ArchiveIoError {
  public:
    using ArchiveIoError::ArchiveIoError;
};

// Why an archive could not be read, for a message that names it.
enum class ReadFailure {
    InUse,    // held by another program: worth another try later
    Damaged,  // not an archive, or a change left that cannot be undone
    Other,    // the system refused (permissions, a missing folder...); reason says how
};
struct UnreadableArchive {
    std::string path;
    ReadFailure failure = ReadFailure::Other;
    std::string reason;  // the archive's own report
};
// Sorts a fault raised while opening or reading the archive at path.
UnreadableArchive DescribeReadFailure(const std::string& path, const ArchiveError& error);

// Results of the read and extract operations.
enum : int { kEntryOk = 0, kEntryCheckDiffers = 1, kEntryNotDone = 255 };

constexpr std::size_t kMaxBufferEntry = 65535;

// The plain (unsealed) 100-byte directory record.
struct DirectoryRecord {
    uint8_t bytes[100] = {};
};

struct EntryInfo {
    std::string name;
    uint32_t size = 0;
    uint32_t reserved1 = 0;
    uint32_t reserved2 = 0;
    DateTime written = 0;
    DateTime lastUsed = 0;
};

// Damage kinds reported by TestArchive, in this order. kDamageSize: a sound record whose size
// field differs from its stored size (the program always writes them equal).
enum DamageKind : uint8_t {
    kDamageData = 1,
    kDamageRecord = 2,
    kDamageOverrun = 3,
    kDamageSize = 4
};
using Tresult = std::vector<uint8_t>;

class DirectoryCache;

// How an archive object holds its file.
enum class ArchiveAccess {
    ReadWrite,  // exclusively; a missing file becomes a new archive
    // Shared with other readers; the file must exist and is never written to. A change that a
    // killed writer left half done is read as if it had been rolled back.
    ReadOnly,
};

class Archive {
  public:
    // OpenArchive: opens (or creates) the file exclusively for the object's whole life.
    explicit Archive(const std::string& fileName, bool stamp = true);
    // ReadOnly: no stamps, and every change raises ArchiveIoError.
    Archive(const std::string& fileName, bool stamp, ArchiveAccess access);
    ~Archive();  // CloseArchive
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool HasEntry(const std::string& name);
    bool ListEntries(std::vector<std::string>& names);
    int64_t FindEntry(const std::string& name, DirectoryRecord& record);
    int64_t FindFirstEntry(DirectoryRecord& record);
    int64_t FindNextEntry(DirectoryRecord& record);

    int ReadEntryText(const std::string& name, std::string& text, bool stamp = true);
    // buffer must hold kMaxBufferEntry bytes; count receives the bytes read.
    int ReadEntryBuffer(const std::string& name, uint8_t* buffer, bool stamp = true,
                        uint32_t* count = nullptr);
    bool WriteEntryText(const std::string& name, const std::string& text);
    bool WriteEntryBuffer(const std::string& name, const uint8_t* buffer, uint32_t count);
    // Writes (adds or replaces) many entries (name, text) as one change: after a crash the file
    // holds all of them or none. A name given twice keeps its last text. The entries named in
    // deletes (and not written) go in the same change.
    void WriteEntries(const std::vector<std::pair<std::string, std::string>>& entries,
                      const std::vector<std::string>& deletes = {});

    // destination: a file name, or "@SAME|NAME@" for the entry's own name.
    int ExtractEntry(const std::string& name, const std::string& destination, bool stamp = true);
    int ExtractEntryToHandle(const std::string& name, int fd, bool stamp, bool unscramble);

    void DeleteEntry(const std::string& name);
    bool GetEntryInfo(const std::string& name, EntryInfo& info);
    bool UpdateEntryRecord(const std::string& name, const DirectoryRecord& record,
                           int64_t position);

    // mode 2 is the deep test, any other value the quick one.
    bool TestArchive(int mode, Tresult& result);
    // names: entries to keep, in that order; empty keeps every live entry in file order.
    int PackArchive(const std::vector<std::string>& names = {});
    int WastePercent();

    const std::string& FileName() const { return fileName_; }
    bool RaiseOnDamage = false;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string fileName_;
};

// Record field accessors, shared by the archive and the tools that inspect it.
std::string RecordName(const DirectoryRecord& record);
uint32_t RecordSize(const DirectoryRecord& record);
uint32_t RecordStoredSize(const DirectoryRecord& record);
DateTime RecordWritten(const DirectoryRecord& record);
DateTime RecordLastUsed(const DirectoryRecord& record);
bool RecordIsDeleted(const DirectoryRecord& record);

// True when the name (after dropping any folder part) is a valid entry name: 1 to 40 bytes, not
// "." or "..", none of the characters " * / : < > ? \ | nor control characters.
bool IsValidEntryName(const std::string& name);
// True when the name is a valid entry name as it stands, without any folder part: safe to join to
// a folder when extracting.
bool IsPlainEntryName(const std::string& name);
// The name without anything up to its last "/", "\" or ":".
std::string DropFolderPart(const std::string& name);

// Creates a uniquely named empty file in folder ("@WINDOWS|TMP|PATH@" for the temp folder) and
// returns its path, or an empty text when it cannot.
std::string CreateTempFile(const std::string& folder);

}  // namespace agendix
