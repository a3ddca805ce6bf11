/*
 * Implements TFArchive over one file: a 28-byte header, then a chain of 100-byte sealed records,
 * each followed by its scrambled data. A walk finds the next record by adding the stored size.
 * Impl holds the open ArchiveFile, the header, the file size, a cache of live records filled as
 * walks pass them, last-used stamps waiting to be written, and the positions of damaged records. A
 * writer opens with a locking wait for readers, rolls back any journal and sets the header's open
 * flag. A reader waits briefly and sees the file through the rollback view. Each change runs in a
 * Transaction, and a failed one resets what Impl knew.
 */
#include "archive/FArchive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>
#include <unordered_set>

#include "archive/ArchiveJournal.h"
#include "archive/ArchiveLayout.h"
#include "archive/CRCRuti.h"
#include "archive/THBuffering.h"
#include "platform/Clock.h"
#include "platform/IOruti.h"

namespace agendix {

namespace L = layout;

namespace {

// A destination of this value makes ExtractEntry write to the entry name as given.
const char kSameName[] = "@SAME|NAME@";
// CreateTempFile replaces this folder value with the system temporary folder.
const char kTempFolderToken[] = "@WINDOWS|TMP|PATH@";
const char kInvalidName[] = " Is a invalid file name";
// The (1) and (2) prefixes tell a record that failed its check from data that failed its checks.
const char kDamagedRecord[] = "(1):One or more archive files are damaged!";
const char kDamagedData[] = "(2):One or more archive files are damaged!";
const char kNotAnArchive[] = "The archive is damaged";

// A destination's last part may reach 80 characters, twice the 40 allowed for entry names.
constexpr std::size_t kMaxDestinationName = 80;
// Stamps closer together than this share one read and one write when they are flushed.
constexpr int64_t kStampGap = 4096;
// Caps one merged span at 1 MiB, which bounds the memory of one read and one write.
constexpr int64_t kStampSpan = 1 << 20;
// Entries up to this size are read through the file window, like the records around them.
constexpr std::size_t kSmallRead = 4096;

// Little-endian field access, the byte order of every record and header field.
uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
// Rebuilds the 8 little-endian bytes into a u64 and copies its bit pattern into TDateTime.
TDateTime GetDate(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
    TDateTime value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
void PutDate(uint8_t* p, TDateTime value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(bits >> (8 * i));
}

bool IsLive(const DirectoryRecord& record) {
    // Attributes start at byte 36, so byte 37 holds bits 8..15. The deleted bits 0x00003000 land
    // there as 0x30.
    return (record.bytes[37] & L::kDeletedMask37) == 0;
}

bool IsValidFilePart(const std::string& part, std::size_t maxLength) {
    // Rejects an empty name, a name longer than maxLength, ".", "..", any byte below 0x20 and each
    // of the characters listed.
    if (part.empty() || part.size() > maxLength || part == "." || part == "..") return false;
    for (unsigned char c : part) {
        if (c < 0x20 || std::strchr("\"*/:<>?\\|", c) != nullptr) return false;
    }
    return true;
}

bool IsArchiveHeader(const uint8_t* header) {
    // Versions up to kVersion are accepted, so older archives open; the size field must equal 28.
    return std::memcmp(header + L::kHeaderMagic, L::kMagic, 4) == 0 &&
           Get32(header + L::kHeaderSizeField) == L::kHeaderSize &&
           Get16(header + L::kHeaderVersion) <= L::kVersion;
}

// Every data block restarts the key stream at the data seed, so one block of key serves all.
const uint8_t* DataKey() {
    // Built once on first use. Every block reuses the same 64 KiB key, because the stream restarts
    // at each block.
    static const std::vector<uint8_t> key = [] {
        std::vector<uint8_t> k(L::kDataBlock);
        ScrambleKeyStream(k.data(), k.size(), L::kDataSeed);
        return k;
    }();
    return key.data();
}

// Scrambles one block (at most kDataBlock bytes) and folds plain and stored bytes into the checks.
void EncodeBlock(const uint8_t* plain, uint8_t* out, std::size_t count, uint32_t& dataCheck,
                 uint32_t& storedCheck) {
    // count must not exceed kDataBlock, the length of the key. The plain CRC is taken before
    // scrambling and the stored CRC after.
    CrcUpdate(plain, count, dataCheck);
    const uint8_t* key = DataKey();
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(plain[i] + key[i]);
    CrcUpdate(out, count, storedCheck);
}

// The reverse; out may be the input itself.
void DecodeBlock(const uint8_t* stored, uint8_t* out, std::size_t count, uint32_t& dataCheck,
                 uint32_t& storedCheck) {
    // The stored CRC is taken before decoding, because out may be the same buffer and decoding
    // overwrites the stored bytes.
    CrcUpdate(stored, count, storedCheck);
    const uint8_t* key = DataKey();
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(stored[i] - key[i]);
    CrcUpdate(out, count, dataCheck);
}

// The record key stream, the same for every record.
const uint8_t* RecordKey() {
    static const std::array<uint8_t, L::kRecordSealed> key = [] {
        std::array<uint8_t, L::kRecordSealed> k{};
        ScrambleKeyStream(k.data(), k.size(), L::kRecordSeed);
        return k;
    }();
    return key.data();
}

// SealRecord and UnsealRecord with the record seed, without drawing the key stream every time.
void SealWithRecordKey(uint8_t* record) {
    // Gives the same bytes as SealRecord with kRecordSeed, using the precomputed key.
    std::memset(record + L::kRecordCheck, 0, 4);
    uint32_t crc = 0;
    CrcUpdate(record, L::kRecordSealed, crc);
    Put32(record + L::kRecordCheck, crc);
    const uint8_t* key = RecordKey();
    for (std::size_t i = 0; i < L::kRecordSealed; ++i) record[i] = uint8_t(record[i] + key[i]);
}

// Unseals in place and tells whether the record check matches.
bool UnsealWithRecordKey(uint8_t* record) {
    const uint8_t* key = RecordKey();
    // The record is decoded whether or not the check then matches.
    for (std::size_t i = 0; i < L::kRecordSealed; ++i) record[i] = uint8_t(record[i] - key[i]);
    uint32_t crc = 0;
    CrcUpdate(record, L::kRecordSealed, crc);
    return crc == Get32(record + L::kRecordCheck);
}

uint32_t DataCheckOf(const DirectoryRecord& r) {
    return Get32(r.bytes + L::kRecordDataCheck);
}
uint32_t StoredCheckOf(const DirectoryRecord& r) {
    return Get32(r.bytes + L::kRecordStoredCheck);
}

// The sizes and both checks stay zero until WriteEntry fills them; names longer than 40 bytes are
// cut.
DirectoryRecord NewRecord(const std::string& name, TDateTime now) {
    DirectoryRecord r;
    r.bytes[L::kRecordSizeByte] = L::kRecordSize;
    PutDate(r.bytes + L::kRecordWritten, now);
    PutDate(r.bytes + L::kRecordLastUsed, now);
    Put32(r.bytes + L::kRecordAttributes, L::kAttributeLive);
    const std::size_t length = std::min(name.size(), L::kMaxStoredName);
    r.bytes[L::kRecordNameLength] = static_cast<uint8_t>(length);
    std::memcpy(r.bytes + L::kRecordName, name.data(), length);
    return r;
}

void MarkDeleted(DirectoryRecord& r, TDateTime now) {
    // ORs in the deleted bits and keeps the other attribute bits.
    Put32(r.bytes + L::kRecordAttributes,
          Get32(r.bytes + L::kRecordAttributes) | L::kAttributeDeleted);
    PutDate(r.bytes + L::kRecordLastUsed, now);
}

std::string Reason(int error) {
    // EWOULDBLOCK means the lock was refused, so it gets a readable reason in place of the system
    // text.
    return error == EWOULDBLOCK ? "it is in use by another program" : std::strerror(error);
}

// Throws EFAInUse for a refused lock and EFAIOError otherwise. The text ends in ": <reason>",
// which DescribeReadFailure cuts back out.
[[noreturn]] void RaiseCannotOpen(const std::string& path, int error) {
    const std::string text = "Cannot open the archive " + path + ": " + Reason(error);
    if (error == EWOULDBLOCK) throw EFAInUse(text);
    throw EFAIOError(text);
}

// Readers hold their shared lock only for one short task, so a writer that meets one waits for
// it this long; a reader that meets a writer waits a little, for a change in passing. A lock held
// for longer than that is someone else's business: the open fails.
constexpr auto kWriterWaitsForReaders = std::chrono::milliseconds(3000);
// A reader that meets a writer gives up after 100 ms, retrying every 5 ms.
constexpr auto kReaderWaitsForWriter = std::chrono::milliseconds(100);
constexpr auto kLockRetryPause = std::chrono::milliseconds(5);

// True when every lock on the file is a shared one (readers only).
bool HeldByReadersOnly(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A shared lock is granted only when no exclusive lock is held. Closing the probe descriptor
    // releases it at once.
    const bool shared = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    return shared;
}

// Opens with the given codes, retrying while the lock is refused and retry() allows it.
template <typename Retry>
FileHandle OpenWaiting(const std::string& path, unsigned access, unsigned share, unsigned creation,
                       Retry&& retry) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const FileHandle fd = OpenFileHandle(path, access, share, creation, 6, 2);
        // Only a refused lock is retried; any other failure returns at once with its errno.
        if (fd != kInvalidHandle || errno != EWOULDBLOCK) return fd;
        if (!retry(std::chrono::steady_clock::now() - start)) {
            // retry and the probe it may run can change errno, so it is set again and the caller
            // reports "in use".
            errno = EWOULDBLOCK;
            return kInvalidHandle;
        }
        std::this_thread::sleep_for(kLockRetryPause);
    }
}

std::string WithFolder(const std::string& fileName) {
    // A name with any slash is kept as it is; a bare name gets the current folder. If that folder
    // cannot be found, the bare name is kept.
    if (fileName.find('/') != std::string::npos) return fileName;
    std::error_code error;
    const std::string here = std::filesystem::current_path(error).string();
    return error ? fileName : here + "/" + fileName;
}

}  // namespace

// ----------------------------------------------------------------------------------------------
// Names and record fields

std::string DropFolderPart(const std::string& name) {
    // Cuts at the last '/', '\' or ':'. For example, "a/b\c:d" gives "d".
    const auto cut = name.find_last_of("/\\:");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// Checks only the part after any folder part; IsPlainEntryName checks the whole name.
bool IsValidEntryName(const std::string& name) {
    return IsValidFilePart(DropFolderPart(name), L::kMaxStoredName);
}

bool IsPlainEntryName(const std::string& name) {
    return IsValidFilePart(name, L::kMaxStoredName);
}

std::string RecordName(const DirectoryRecord& record) {
    const std::size_t length =
        std::min<std::size_t>(record.bytes[L::kRecordNameLength], L::kMaxStoredName);
    return std::string(reinterpret_cast<const char*>(record.bytes + L::kRecordName), length);
}
uint32_t RecordSize(const DirectoryRecord& r) {
    return Get32(r.bytes + L::kRecordDataSize);
}
uint32_t RecordStoredSize(const DirectoryRecord& r) {
    return Get32(r.bytes + L::kRecordStoredSize);
}
TDateTime RecordWritten(const DirectoryRecord& r) {
    return GetDate(r.bytes + L::kRecordWritten);
}
TDateTime RecordLastUsed(const DirectoryRecord& r) {
    return GetDate(r.bytes + L::kRecordLastUsed);
}
bool RecordIsDeleted(const DirectoryRecord& r) {
    return !IsLive(r);
}

// InUse comes from EFAInUse. Any error that is neither EFAIOError nor EFANameError counts as
// Damaged. For the other two, the reason is the text after the last ": ".
UnreadableArchive DescribeReadFailure(const std::string& path, const EFAError& error) {
    UnreadableArchive unreadable{path, ReadFailure::Other, error.what()};
    if (dynamic_cast<const EFAInUse*>(&error)) {
        unreadable.failure = ReadFailure::InUse;
    } else if (!dynamic_cast<const EFAIOError*>(&error) &&
               !dynamic_cast<const EFANameError*>(&error)) {
        unreadable.failure = ReadFailure::Damaged;
    } else {
        // "Cannot open the archive <path>: <reason>": the reason alone.
        const std::string text = error.what();
        const std::size_t colon = text.rfind(": ");
        if (colon != std::string::npos) unreadable.reason = text.substr(colon + 2);
    }
    return unreadable;
}

// Returns the path of a new, closed, empty file with a unique name, which the caller removes.
// Returns an empty string when the folder or the file cannot be made. An empty folder means the
// current folder.
std::string CreateTempFile(const std::string& folder) {
    std::string dir = folder;
    if (folder == kTempFolderToken) {
        std::error_code error;
        dir = std::filesystem::temp_directory_path(error).string();
        if (error) return {};
    }
    if (dir.empty()) dir.push_back('.');
    if (dir.back() != '/') dir += '/';
    std::string name = dir;
    name += "agx-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return {};
    ::close(fd);
    return name;
}

// ----------------------------------------------------------------------------------------------
// The archive object

struct TFArchive::Impl {
    explicit Impl(TFArchive& archive) : owner(archive) {}

    TFArchive& owner;
    ArchiveFile file;
    bool readOnly = false;
    uint8_t header[L::kHeaderSize] = {};
    int64_t size = 0;  // the file's size; nobody else changes it while we hold the lock
    // Set once a walk reaches the end of the file; from then on, FindEntry answers a name missing
    // from the cache with "not found" without reading the file.
    bool directoryComplete = false;
    // Where the next FindNextEntry resumes; every Walk moves it.
    int64_t walkCursor = L::kHeaderSize;
    // Live records by name, filled by Walk and Stamp and kept in step by each change.
    THBuffering cache;
    // Last-used stamps of reads, written together when the object closes.
    std::map<int64_t, DirectoryRecord> pendingStamps;
    // Records that failed their check: a stamp must not reseal them and hide the damage.
    std::unordered_set<int64_t> damagedRecords;
    // One 64 KiB buffer, allocated by Block on first use and shared by data reads, data writes and
    // StreamData.
    std::vector<uint8_t> block;

    uint8_t* Block() {
        if (block.empty()) block.resize(L::kDataBlock);
        return block.data();
    }

    static TDateTime Now() { return DefaultClock().Now(); }

    void CheckUsable() const {
        // Set when a rollback failed; every read and write refuses until the archive is opened
        // again.
        if (file.needsRecovery)
            throw EFAIOError("The archive " + file.path +
                             " could not be restored after a failed change; it will be restored "
                             "when it is opened again");
    }

    void CheckWritable() const {
        CheckUsable();
        if (readOnly) throw EFAIOError("The archive " + file.path + " is open for reading only");
    }

    void Open(bool stamp);
    void OpenForReading();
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

void TFArchive::Impl::Open(bool stamp) {
    // Open-always, exclusive; then make sure the name still leads to the file we locked (a
    // compaction elsewhere may have renamed a new file over it meanwhile).
    for (int attempt = 0;; ++attempt) {
        // A writer keeps retrying for up to 3 s while only readers hold the file; a lock held by a
        // writer fails at once.
        const FileHandle fd = OpenWaiting(file.path, 4, 5, 7, [&](auto waited) {
            return waited < kWriterWaitsForReaders && HeldByReadersOnly(file.path);
        });
        if (fd == kInvalidHandle) RaiseCannotOpen(file.path, errno);
        struct stat byName {
        }, byHandle{};
        // Compares device and inode of the name with those of the open handle, to be sure the
        // locked file is still the one the name leads to.
        if (::stat(file.path.c_str(), &byName) == 0 && ::fstat(fd, &byHandle) == 0 &&
            byName.st_ino == byHandle.st_ino && byName.st_dev == byHandle.st_dev) {
            file.Reset(fd);
            break;
        }
        ::close(fd);
        // Gives up after ten opens in a row that each found the file replaced.
        if (attempt == 9)
            throw EFAIOError("Cannot open the archive " + file.path + ": it keeps being replaced");
    }

    // Through a symbolic link, the journal and the compacted copy belong beside the real file.
    if (char* real = ::realpath(file.path.c_str(), nullptr)) {
        file.path = real;
        std::free(real);
    }

    if (file.Size() == 0) {
        // A new archive (or an empty file, which holds nothing to lose). A journal beside it
        // belongs to no archive.
        ::unlink(JournalPathOf(file.path).c_str());
        std::memcpy(header + L::kHeaderMagic, L::kMagic, 4);
        Put32(header + L::kHeaderSizeField, L::kHeaderSize);
        Put16(header + L::kHeaderVersion, L::kVersion);
        PutDate(header + L::kHeaderStamp, Now());
        // The open flag stays 1 while a writer has the file; Close writes 0.
        header[L::kHeaderOpenFlag] = 1;
        file.WriteAt(0, header, L::kHeaderSize);
        size = L::kHeaderSize;
        return;
    }
    // Nothing is written to a file before it is known to be an archive.
    if (file.ReadAt(0, header, L::kHeaderSize) != L::kHeaderSize || !IsArchiveHeader(header)) {
        file.Close();
        throw EFACRCErr(kNotAnArchive);
    }
    // Runs before the size is taken, so size reflects the restored file.
    RecoverJournal(file);
    // A flag still set means the last writer never reached Close, so any compaction copies it left
    // are cleared.
    if (header[L::kHeaderOpenFlag] != 0) RemoveStalePackFiles();
    size = file.Size();
    if (stamp) PutDate(header + L::kHeaderStamp, Now());
    header[L::kHeaderOpenFlag] = 1;
    file.WriteAt(0, header, L::kHeaderSize);
}

void TFArchive::Impl::OpenForReading() {
    readOnly = true;
    // A reader waits only 100 ms for a writer to finish.
    const FileHandle fd =
        OpenWaiting(file.path, 0, 3, 2, [](auto waited) { return waited < kReaderWaitsForWriter; });
    if (fd == kInvalidHandle) RaiseCannotOpen(file.path, errno);
    file.Reset(fd);
    if (char* real = ::realpath(file.path.c_str(), nullptr)) {
        file.path = real;
        std::free(real);
    }
    // With our shared lock held no writer is at work, so a journal is one that a writer left when
    // it died: read the file as its rollback will leave it, and leave the rollback to a writer.
    JournalImage before;
    // The journal is only read here; the file is not rolled back, and size and header come from
    // the rollback view.
    if (ReadJournalImage(file.path, before)) file.ReadAsBefore(std::move(before));
    size = file.Size();
    if (size == 0) return;  // holds nothing, like a new archive
    if (file.ReadAt(0, header, L::kHeaderSize) != L::kHeaderSize || !IsArchiveHeader(header)) {
        file.Close();
        throw EFACRCErr(kNotAnArchive);
    }
    if (header[L::kHeaderOpenFlag] != 0) RemoveStalePackFiles();
}

void TFArchive::Impl::Close() {
    // Without stamps to flush or a flag to clear, a read-only object only closes.
    if (file.fd < 0) return;
    if (readOnly) {
        file.Close();
        return;
    }
    // After a failed rollback nothing is written, so the journal stays for the next opening to
    // recover.
    if (!file.needsRecovery) {
        try {
            FlushStamps();
        } catch (const std::exception&) {
            // A lost last-used stamp costs nothing; the entries are intact.
        }
        header[L::kHeaderOpenFlag] = 0;
        try {
            file.WriteAt(0, header, L::kHeaderSize);
        } catch (const std::exception&) {
        }
    }
    file.Close();
}

bool TFArchive::Impl::ReadRecordAt(int64_t position, DirectoryRecord& record) {
    // The record starts as zeros, so bytes a short read did not fill stay zero and the check then
    // fails.
    record = DirectoryRecord{};
    file.ReadSmallAt(position, record.bytes, L::kRecordSize);
    const bool sound = UnsealWithRecordKey(record.bytes);
    // The size byte is forced to 100 whatever the file held.
    record.bytes[L::kRecordSizeByte] = L::kRecordSize;
    return sound;
}

void TFArchive::Impl::WriteRecord(int64_t position, const DirectoryRecord& record) {
    // Seals a copy, so the caller's record stays plain.
    DirectoryRecord sealed = record;
    SealWithRecordKey(sealed.bytes);
    file.WriteAt(position, sealed.bytes, L::kRecordSize);
}

int64_t TFArchive::Impl::Walk(int64_t cursor, DirectoryRecord& record) {
    // A record cut short by the end of the file ends the walk like a step beyond it.
    while (cursor + static_cast<int64_t>(L::kRecordSize) <= size) {
        const int64_t position = cursor;
        if (!ReadRecordAt(position, record)) {
            if (owner.RaiseOnDamage) throw EFAInvalidHeader(kDamagedRecord);
            // Remembered so Stamp never reseals the record with a fresh check. The walk still
            // steps by the stored size it read.
            damagedRecords.insert(position);
        }
        auto stamped = pendingStamps.find(position);
        // A pending stamp is newer than the file's copy, so walks and lookups see it.
        if (stamped != pendingStamps.end()) record = stamped->second;
        cursor = position + static_cast<int64_t>(L::kRecordSize) + RecordStoredSize(record);
        walkCursor = cursor;
        if (cursor >= size) directoryComplete = true;
        // Deleted records are stepped over, and the loop goes on to the next one.
        if (IsLive(record)) {
            cache.Store(record, position);
            return position;
        }
    }
    walkCursor = size;
    directoryComplete = true;
    record = DirectoryRecord{};
    return -1;
}

int64_t TFArchive::Impl::FindEntry(const std::string& name, DirectoryRecord& record) {
    record = DirectoryRecord{};
    record.bytes[L::kRecordSizeByte] = L::kRecordSize;
    const std::string wanted = LowerAscii(name);
    // The cache holds lowercased names, so the match ignores case.
    const int64_t cached = cache.Lookup(wanted, record);
    if (cached >= 0) return cached;
    if (!directoryComplete) {
        DirectoryRecord walked;
        // Restarts at the first record, not at walkCursor, caching each live record it passes. It
        // also moves walkCursor, which a FindFirstEntry/FindNextEntry loop relies on.
        for (int64_t p = Walk(L::kHeaderSize, walked); p >= 0; p = Walk(walkCursor, walked)) {
            if (LowerAscii(RecordName(walked)) == wanted) {
                record = walked;
                return p;
            }
        }
    }
    record = DirectoryRecord{};
    return -1;
}

template <typename Sink>
bool TFArchive::Impl::StreamData(int64_t position, const DirectoryRecord& record, bool decode,
                                 uint32_t& dataCheck, uint32_t& storedCheck, Sink&& sink) {
    const int64_t start = position + static_cast<int64_t>(L::kRecordSize);
    const uint64_t stored = RecordStoredSize(record);
    // Never trust the record for more bytes than the file holds.
    const uint64_t present = std::min<uint64_t>(stored, std::max<int64_t>(0, size - start));
    uint8_t* buffer = Block();
    for (uint64_t done = 0; done < present;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<uint64_t>(L::kDataBlock, present - done));
        const std::size_t got = file.ReadAt(start + static_cast<int64_t>(done), buffer, want);
        if (decode) {
            DecodeBlock(buffer, buffer, got, dataCheck, storedCheck);
        } else {
            // Without decoding, only the stored check is kept; dataCheck is left as it was.
            CrcUpdate(buffer, got, storedCheck);
        }
        // A sink that returns false stops the stream, and false is returned.
        if (!sink(buffer, got)) return false;
        done += got;
        if (got < want) return false;
    }
    return present == stored;
}

int TFArchive::Impl::Verdict(bool complete, uint32_t dataCheck, uint32_t storedCheck,
                             const DirectoryRecord& record) const {
    // Both checks must match and every stored byte must have been read.
    if (complete && dataCheck == DataCheckOf(record) && storedCheck == StoredCheckOf(record))
        return kEntryOk;
    // With RaiseOnDamage set, damage throws instead of returning kEntryCheckDiffers.
    if (owner.RaiseOnDamage) throw EFACRCErr(kDamagedData);
    return kEntryCheckDiffers;
}

void TFArchive::Impl::Stamp(DirectoryRecord record, int64_t position) {
    // Stamps are skipped for read-only objects, damaged records and records the file cannot hold
    // whole.
    if (readOnly || damagedRecords.count(position) != 0 ||
        position + static_cast<int64_t>(L::kRecordSize) > size)
        return;
    PutDate(record.bytes + L::kRecordLastUsed, Now());
    // The map keeps the latest stamp for each position, ordered by position for FlushStamps.
    pendingStamps[position] = record;
    if (IsLive(record)) cache.Store(record, position);
}

void TFArchive::Impl::FlushStamps() {
    if (pendingStamps.empty()) return;
    struct Span {
        int64_t start;
        int64_t end;
    };
    std::vector<Span> spans;
    for (const auto& [position, record] : pendingStamps) {
        const int64_t end = position + static_cast<int64_t>(L::kRecordSize);
        // Merges a stamp into the previous span when the gap is at most 4096 and the span stays
        // within 1 MiB. Example: stamps at 1000 and 3000 give [1000,1100) and then 3000 - 1100 =
        // 1900, so the result is one span [1000,3100) of 2100 bytes.
        if (!spans.empty() && position - spans.back().end <= kStampGap &&
            end - spans.back().start <= kStampSpan) {
            spans.back().end = end;
        } else {
            spans.push_back({position, end});
        }
    }
    try {
        // All spans are read before the Transaction, so the saved copies and the bytes written
        // back come from the same reads.
        std::vector<std::vector<uint8_t>> contents(spans.size());
        for (std::size_t i = 0; i < spans.size(); ++i) {
            contents[i].resize(static_cast<std::size_t>(spans[i].end - spans[i].start));
            if (file.ReadAt(spans[i].start, contents[i].data(), contents[i].size()) !=
                contents[i].size())
                throw EFAIOError("Cannot read the archive " + file.path);
        }
        // Only the records change; the bytes between them are written back as they were read,
        // so a write cut short leaves them the same either way.
        Transaction change(file, size);
        std::size_t span = 0;
        for (const auto& stamp : pendingStamps) {
            while (stamp.first >= spans[span].end) ++span;
            change.SaveCopy(stamp.first, contents[span].data() + (stamp.first - spans[span].start),
                            L::kRecordSize);
        }
        change.Start();
        span = 0;
        for (const auto& [position, record] : pendingStamps) {
            while (position >= spans[span].end) ++span;
            DirectoryRecord sealed = record;
            SealWithRecordKey(sealed.bytes);
            std::memcpy(contents[span].data() + (position - spans[span].start), sealed.bytes,
                        L::kRecordSize);
        }
        for (std::size_t i = 0; i < spans.size(); ++i)
            file.WriteAt(spans[i].start, contents[i].data(), contents[i].size());
        change.Commit();
    } catch (...) {
        // Stamps are dropped on failure; only last-used dates are lost.
        pendingStamps.clear();
        AfterFailedChange();
        throw;
    }
    pendingStamps.clear();
}

void TFArchive::Impl::ForgetFrom(int64_t position) {
    // Drops pending stamps and damage marks for every position at or after position, as a cut
    // there removes them all.
    pendingStamps.erase(pendingStamps.lower_bound(position), pendingStamps.end());
    std::erase_if(damagedRecords, [position](int64_t p) { return p >= position; });
}

void TFArchive::Impl::ForgetAt(int64_t position) {
    pendingStamps.erase(position);
    damagedRecords.erase(position);
}

void TFArchive::Impl::AfterFailedChange() {
    // The file is back as it was (or waits for recovery); what we knew of it may not be.
    size = file.Size();
    cache.Clear();
    directoryComplete = false;
    walkCursor = L::kHeaderSize;
}

bool TFArchive::Impl::WriteEntry(const std::string& name, const uint8_t* data, uint64_t count) {
    const std::string bare = DropFolderPart(name);
    // The name is checked before writability, so an invalid name reports a name error even on a
    // read-only object.
    if (!IsValidFilePart(bare, L::kMaxStoredName)) throw EFANameError(name + kInvalidName);
    CheckWritable();
    // Sizes are stored as u32, so anything above UINT32_MAX bytes is refused.
    if (count > UINT32_MAX)
        throw EFAIOError("Cannot write " + bare + " to the archive " + file.path +
                         ": an entry holds less than 4 GiB");
    DirectoryRecord old;
    const int64_t oldPosition = FindEntry(bare, old);
    const TDateTime now = Now();
    const int64_t original = size;
    // The new entry goes to the end; when the old one is last, it is cut off first and the new
    // one takes its place.
    int64_t at = size;
    bool cutOld = false;
    DirectoryRecord record = NewRecord(bare, now);
    try {
        Transaction change(file, original);
        if (oldPosition >= 0) {
            // When the old entry is not last, only its record is journaled, for the deleted mark.
            // The new entry is appended past the original size, and a rollback removes it by
            // cutting.
            if (oldPosition + static_cast<int64_t>(L::kRecordSize) + RecordStoredSize(old) < size) {
                change.Save(oldPosition, L::kRecordSize);
            } else {
                // When the old entry is last, its whole tail is journaled and the new entry
                // overwrites it. Example: size 5000, old at 4000 with stored 900: 4000 + 100 + 900
                // is not below 5000, so it is cut and the new entry starts at 4000.
                cutOld = true;
                at = oldPosition;
                change.Save(oldPosition, size - oldPosition);
            }
        }
        change.Start();
        if (oldPosition >= 0 && !cutOld) {
            MarkDeleted(old, now);
            WriteRecord(oldPosition, old);
        }
        // Both checks start at the data seed, as every reader's do.
        uint32_t dataCheck = L::kDataSeed, storedCheck = L::kDataSeed;
        const int64_t dataStart = at + static_cast<int64_t>(L::kRecordSize);
        for (uint64_t done = 0; done < count;) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<uint64_t>(L::kDataBlock, count - done));
            EncodeBlock(data + done, Block(), n, dataCheck, storedCheck);
            file.WriteAt(dataStart + static_cast<int64_t>(done), Block(), n);
            done += n;
        }
        Put32(record.bytes + L::kRecordDataSize, static_cast<uint32_t>(count));
        Put32(record.bytes + L::kRecordStoredSize, static_cast<uint32_t>(count));
        Put32(record.bytes + L::kRecordDataCheck, dataCheck);
        Put32(record.bytes + L::kRecordStoredCheck, storedCheck);
        // The record is written after the data, carrying the checks of the bytes just written.
        WriteRecord(at, record);
        const int64_t end = dataStart + static_cast<int64_t>(count);
        // Needed only when the new entry is shorter than the tail it replaced. For example, 200
        // bytes at 4000 end at 4300, and the file is cut from 5000 to 4300.
        if (cutOld && end < original) file.Truncate(end);
        change.Commit();
        // size moves only after Commit, so a failure leaves AfterFailedChange to reread it.
        size = end;
    } catch (...) {
        AfterFailedChange();
        throw;
    }
    if (oldPosition >= 0) {
        cache.Remove(bare);
        if (cutOld) {
            // A cut removed everything at or after the old position.
            ForgetFrom(oldPosition);
        } else {
            ForgetAt(oldPosition);
        }
    }
    cache.Store(record, at);
    return true;
}

void TFArchive::Impl::DeleteEntry(const std::string& name) {
    CheckWritable();
    DirectoryRecord record;
    const int64_t position = FindEntry(name, record);
    // A missing name is not an error; nothing changes.
    if (position < 0) return;
    try {
        // A record followed by more data is marked deleted under a journal; only the 100 record
        // bytes are saved.
        if (position + static_cast<int64_t>(L::kRecordSize) + RecordStoredSize(record) < size) {
            Transaction change(file, size);
            change.Save(position, L::kRecordSize);
            change.Start();
            MarkDeleted(record, Now());
            WriteRecord(position, record);
            change.Commit();
            ForgetAt(position);
        } else {
            // Cutting the last entry is one step: no journal needed.
            file.Truncate(position);
            file.Sync();
            // The last entry is gone, along with any stamps or marks at or after it.
            size = position;
            ForgetFrom(position);
        }
    } catch (...) {
        AfterFailedChange();
        throw;
    }
    // The cache lowercases the name, so any case removes the item.
    cache.Remove(name);
}

bool TFArchive::Impl::UpdateEntryRecord(const std::string& name, const DirectoryRecord& record,
                                        int64_t position) {
    CheckWritable();
    // -1 means the caller does not know the position, so it is looked up by name.
    if (position == -1) {
        DirectoryRecord found;
        position = FindEntry(name, found);
        if (position == -1) return false;
    }
    // The header is not a record.
    if (position < static_cast<int64_t>(L::kHeaderSize)) return false;
    try {
        Transaction change(file, size);
        change.Save(position, L::kRecordSize);
        change.Start();
        WriteRecord(position, record);
        change.Commit();
        // A record that reaches past the end grows the file. Its journaled part is clipped to the
        // old size, and a rollback cuts the growth.
        size = std::max(size, position + static_cast<int64_t>(L::kRecordSize));
    } catch (...) {
        AfterFailedChange();
        throw;
    }
    ForgetAt(position);
    // A record written as deleted leaves the cache only if the cached item of that name sits at
    // this very position.
    if (IsLive(record)) {
        cache.Store(record, position);
    } else {
        DirectoryRecord cached;
        if (cache.Lookup(RecordName(record), cached) == position) cache.Remove(RecordName(record));
    }
    return true;
}

int TFArchive::Impl::ReadEntryText(const std::string& name, std::string& text, bool stamp) {
    CheckUsable();
    DirectoryRecord record;
    const int64_t position = FindEntry(name, record);
    if (position < 0) return kEntryNotDone;
    const int64_t start = position + static_cast<int64_t>(L::kRecordSize);
    const uint64_t stored = RecordStoredSize(record);
    // Clipped to what the file holds, as in StreamData.
    const uint64_t present = std::min<uint64_t>(stored, std::max<int64_t>(0, size - start));
    text.resize(present);
    uint32_t dataCheck = L::kDataSeed, storedCheck = L::kDataSeed;
    uint64_t done = 0;
    while (done < present) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<uint64_t>(L::kDataBlock, present - done));
        uint8_t* place = reinterpret_cast<uint8_t*>(text.data()) + done;
        const int64_t at = start + static_cast<int64_t>(done);
        const std::size_t got =
            want <= kSmallRead ? file.ReadSmallAt(at, place, want) : file.ReadAt(at, place, want);
        DecodeBlock(place, place, got, dataCheck, storedCheck);
        done += got;
        if (got < want) break;
    }
    text.resize(done);
    if (stamp) Stamp(record, position);
    // Data cut short by the end of the file fails the verdict even if the checks happen to match.
    return Verdict(done == stored, dataCheck, storedCheck, record);
}

int TFArchive::Impl::ReadEntryBuffer(const std::string& name, uint8_t* buffer, bool stamp,
                                     uint32_t* count) {
    CheckUsable();
    if (count) *count = 0;
    DirectoryRecord record;
    const int64_t position = FindEntry(name, record);
    // Entries above kMaxBufferEntry are refused before anything is read; buffer must hold
    // kMaxBufferEntry bytes.
    if (position < 0 || RecordSize(record) > kMaxBufferEntry) return kEntryNotDone;
    const int64_t start = position + static_cast<int64_t>(L::kRecordSize);
    const uint64_t wanted = std::min<uint64_t>(RecordStoredSize(record), kMaxBufferEntry);
    const uint64_t present = std::min<uint64_t>(wanted, std::max<int64_t>(0, size - start));
    const std::size_t got = file.ReadAt(start, buffer, static_cast<std::size_t>(present));
    uint32_t dataCheck = L::kDataSeed, storedCheck = L::kDataSeed;
    DecodeBlock(buffer, buffer, got, dataCheck, storedCheck);
    if (count) *count = static_cast<uint32_t>(got);
    if (stamp) Stamp(record, position);
    // Compares with the stored size, so a capped or short read fails the verdict.
    return Verdict(got == RecordStoredSize(record), dataCheck, storedCheck, record);
}

int TFArchive::Impl::ExtractEntry(const std::string& name, const std::string& destination,
                                  bool stamp) {
    if (!IsValidEntryName(name)) throw EFANameError(name + kInvalidName);
    std::string target = destination;
    // With the same-name value the output path is the name as given, folder part included; the
    // lookup below drops it.
    if (destination == kSameName) {
        target = name;
    } else if (!IsValidFilePart(DropFolderPart(destination), kMaxDestinationName)) {
        throw EFANameError(destination + kInvalidName);
    }
    CheckUsable();
    DirectoryRecord record;
    const int64_t position = FindEntry(DropFolderPart(name), record);
    if (position < 0) return kEntryNotDone;
    const FileHandle out = OpenFileHandle(target, 5, 5, 5, 6, 3);
    if (out == kInvalidHandle) return kEntryNotDone;
    uint32_t dataCheck = L::kDataSeed, storedCheck = L::kDataSeed;
    bool written = true;
    const bool complete = StreamData(position, record, true, dataCheck, storedCheck,
                                     [&](const uint8_t* bytes, std::size_t n) {
                                         written = WriteBlock(out, bytes, n) == n;
                                         return written;
                                     });
    CloseFileHandle(out);
    // A failed write returns not done and takes no stamp.
    if (!written) return kEntryNotDone;
    if (stamp) Stamp(record, position);
    return Verdict(complete, dataCheck, storedCheck, record);
}

int TFArchive::Impl::ExtractEntryToHandle(const std::string& name, int fd, bool stamp,
                                          bool unscramble) {
    if (fd < 0) return kEntryNotDone;
    CheckUsable();
    DirectoryRecord record;
    const int64_t position = FindEntry(DropFolderPart(name), record);
    if (position < 0) return kEntryNotDone;
    uint32_t dataCheck = L::kDataSeed, storedCheck = L::kDataSeed;
    bool written = true;
    const bool complete = StreamData(position, record, unscramble, dataCheck, storedCheck,
                                     [&](const uint8_t* bytes, std::size_t n) {
                                         written = WriteBlock(fd, bytes, n) == n;
                                         return written;
                                     });
    if (!written) return kEntryNotDone;
    if (stamp) Stamp(record, position);
    if (!unscramble) return kEntryNotDone;
    return Verdict(complete, dataCheck, storedCheck, record);
}

bool TFArchive::Impl::TestArchive(int mode, Tresult& result) {
    bool sound = true, dataMark = false, recordMark = false, overrunMark = false, sizeMark = false;
    int64_t position = L::kHeaderSize;
    // Stops at the first problem, so only one kind of mark is ever set.
    while (position < size && sound) {
        DirectoryRecord record;
        const bool recordSound = ReadRecordAt(position, record);
        if (!recordSound) {
            sound = false;
            recordMark = true;
        }
        // Mode 2 also streams and verifies every entry's data. A data read cut short by the end of
        // the file shows as a data mark, not an overrun.
        if (recordSound && mode == 2) {
            uint32_t dataCheck = L::kDataSeed, storedCheck = L::kDataSeed;
            const bool complete = StreamData(position, record, true, dataCheck, storedCheck,
                                             [](const uint8_t*, std::size_t) { return true; });
            if (!complete || dataCheck != DataCheckOf(record) ||
                storedCheck != StoredCheckOf(record)) {
                sound = false;
                dataMark = true;
            }
            position += static_cast<int64_t>(L::kRecordSize) + RecordStoredSize(record);
        } else {
            // Without the data check, an entry running past the end of the file is caught here.
            position += static_cast<int64_t>(L::kRecordSize) + RecordStoredSize(record);
            if (position > size) {
                sound = false;
                overrunMark = true;
            }
        }
        // Readers go by the size field, the walk by the stored size: they must agree.
        if (sound && RecordSize(record) != RecordStoredSize(record)) {
            sound = false;
            sizeMark = true;
        }
    }
    // result is emptied in every case and filled only when the archive is not sound.
    result.clear();
    if (sound) return true;
    if (dataMark) result.push_back(kDamageData);
    if (recordMark) result.push_back(kDamageRecord);
    if (overrunMark) result.push_back(kDamageOverrun);
    if (sizeMark) result.push_back(kDamageSize);
    return false;
}

void TFArchive::Impl::RemoveStalePackFiles() const {
    const std::string folder = FolderOf(file.path);
    const std::string prefix = file.path.substr(file.path.find_last_of('/') + 1) + "-pack-";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // A compaction at work holds its copy locked from the moment it is made to its rename.
        const std::string path = folder + "/" + name;
        // O_NOFOLLOW leaves symbolic links alone.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // The exclusive lock is granted only when no compaction holds the copy, so only abandoned
        // copies are removed.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

int TFArchive::Impl::PackArchive(const std::vector<std::string>& names) {
    CheckWritable();
    // Pending stamps are written first so the copied records carry them.
    FlushStamps();
    Tresult damage;
    // Mode 0 checks records, overruns and sizes but not data. A damaged archive returns 1 and is
    // left as it is.
    if (!TestArchive(0, damage)) return 1;

    // The new file is built beside the old one under a unique name (never a package's
    // extension) and replaces it in one rename once it is complete and on the disk.
    RemoveStalePackFiles();
    std::string temp = file.path + "-pack-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        throw EFAIOError("Cannot create the compacted copy of " + file.path + ": " + Reason(errno));
    ArchiveFile out;
    out.path = temp;
    out.fd = fd;
    int64_t at = L::kHeaderSize;
    try {
        struct stat st {};
        // The copy is locked at once so RemoveStalePackFiles elsewhere leaves it alone, and it
        // takes the archive's permission bits.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(file.fd, &st) != 0 ||
            ::fchmod(fd, st.st_mode & 07777) != 0)
            throw EFAIOError("Cannot prepare the compacted copy " + temp + ": " + Reason(errno));
        // The header is written as held in memory, open flag still set, since this object keeps
        // the new file open.
        out.WriteAt(0, header, L::kHeaderSize);
        // Each record is unsealed and resealed, and its data is copied stored, without decoding.
        // TestArchive above has already found every record sound.
        auto copy = [&](int64_t position) {
            DirectoryRecord record;
            ReadRecordAt(position, record);
            DirectoryRecord sealed = record;
            SealWithRecordKey(sealed.bytes);
            out.WriteAt(at, sealed.bytes, L::kRecordSize);
            at += static_cast<int64_t>(L::kRecordSize);
            uint32_t unusedData = 0, storedCheck = 0;
            StreamData(position, record, false, unusedData, storedCheck,
                       [&](const uint8_t* bytes, std::size_t n) {
                           out.WriteAt(at, bytes, n);
                           at += static_cast<int64_t>(n);
                           return true;
                       });
        };
        DirectoryRecord record;
        if (names.empty()) {
            // With no names given, every live entry is copied in file order.
            for (int64_t p = Walk(L::kHeaderSize, record); p >= 0; p = Walk(walkCursor, record))
                copy(p);
        } else {
            // The same entry named twice, in any case, is copied once.
            std::unordered_set<int64_t> copied;
            for (const std::string& name : names) {
                const int64_t p = FindEntry(name, record);
                if (p >= 0 && copied.insert(p).second) copy(p);
            }
        }
        // The copy must be on disk before the rename, or a crash could leave the name on an
        // incomplete file.
        out.Sync();
        CallArchiveWriteHook();
        // The rename swaps the name to the complete copy in one step; no journal is needed.
        if (::rename(temp.c_str(), file.path.c_str()) != 0)
            throw EFAIOError("Cannot replace the archive " + file.path + ": " + Reason(errno));
    } catch (...) {
        out.Close();
        ::unlink(temp.c_str());
        throw;
    }
    // Makes the rename durable.
    SyncFolderOf(file.path);
    // The lock taken on the new file comes with it.
    file.Reset(out.fd);
    out.fd = -1;
    // Every position changed, so the cache, the cursor, the stamps and the damage marks all start
    // over.
    size = at;
    cache.Clear();
    directoryComplete = false;
    walkCursor = L::kHeaderSize;
    pendingStamps.clear();
    damagedRecords.clear();
    return 0;
}

int TFArchive::Impl::WastePercent() {
    // Counts the header plus every live record and its data as used; deleted entries count as
    // waste.
    uint64_t used = L::kHeaderSize;
    DirectoryRecord record;
    for (int64_t p = Walk(L::kHeaderSize, record); p >= 0; p = Walk(walkCursor, record))
        used += L::kRecordSize + RecordStoredSize(record);
    const uint64_t total = static_cast<uint64_t>(size);
    if (total <= used) return 0;
    // total / used * 100 - 100, rounded to the nearest integer, ties to even.
    const uint64_t excess = (total - used) * 100;
    uint64_t percent = excess / used;
    const uint64_t rest = excess % used;
    if (rest * 2 > used || (rest * 2 == used && percent % 2 == 1)) ++percent;
    return static_cast<int>(std::min<uint64_t>(percent, 100));
}

// ----------------------------------------------------------------------------------------------
// The public face

TFArchive::TFArchive(const std::string& fileName, bool stamp)
    : impl_(std::make_unique<Impl>(*this)), fileName_(WithFolder(fileName)) {
    impl_->file.path = fileName_;
    // This constructor always opens as a writer.
    impl_->Open(stamp);
}

TFArchive::TFArchive(const std::string& fileName, bool stamp, ArchiveAccess access)
    : impl_(std::make_unique<Impl>(*this)), fileName_(WithFolder(fileName)) {
    impl_->file.path = fileName_;
    if (access == ArchiveAccess::ReadOnly) {
        // Opens with only the reader's short wait; every change then raises.
        impl_->OpenForReading();
    } else {
        impl_->Open(stamp);
    }
}

TFArchive::~TFArchive() {
    impl_->Close();
}

bool TFArchive::HasEntry(const std::string& name) {
    DirectoryRecord record;
    return FindEntry(name, record) >= 0;
}

bool TFArchive::ListEntries(std::vector<std::string>& names) {
    names.clear();
    DirectoryRecord record;
    // Walks through FindFirstEntry and FindNextEntry, which share walkCursor, so no other lookup
    // may run between the steps.
    for (int64_t p = FindFirstEntry(record); p >= 0; p = FindNextEntry(record))
        names.push_back(RecordName(record));
    return true;
}

int64_t TFArchive::FindEntry(const std::string& name, DirectoryRecord& record) {
    impl_->CheckUsable();
    return impl_->FindEntry(name, record);
}

int64_t TFArchive::FindFirstEntry(DirectoryRecord& record) {
    impl_->CheckUsable();
    return impl_->Walk(L::kHeaderSize, record);
}

// Resumes where the last Walk stopped, which a FindEntry between two calls moves.
int64_t TFArchive::FindNextEntry(DirectoryRecord& record) {
    impl_->CheckUsable();
    return impl_->Walk(impl_->walkCursor, record);
}

int TFArchive::ReadEntryText(const std::string& name, std::string& text, bool stamp) {
    return impl_->ReadEntryText(name, text, stamp);
}

int TFArchive::ReadEntryBuffer(const std::string& name, uint8_t* buffer, bool stamp,
                               uint32_t* count) {
    return impl_->ReadEntryBuffer(name, buffer, stamp, count);
}

bool TFArchive::WriteEntryText(const std::string& name, const std::string& text) {
    return impl_->WriteEntry(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool TFArchive::WriteEntryBuffer(const std::string& name, const uint8_t* buffer, uint32_t count) {
    // Larger buffers are refused without touching the archive.
    if (count > kMaxBufferEntry) return false;
    return impl_->WriteEntry(name, buffer, count);
}

int TFArchive::ExtractEntry(const std::string& name, const std::string& destination, bool stamp) {
    return impl_->ExtractEntry(name, destination, stamp);
}

int TFArchive::ExtractEntryToHandle(const std::string& name, int fd, bool stamp, bool unscramble) {
    return impl_->ExtractEntryToHandle(name, fd, stamp, unscramble);
}

void TFArchive::DeleteEntry(const std::string& name) {
    impl_->DeleteEntry(name);
}

bool TFArchive::GetEntryInfo(const std::string& name, EntryInfo& info) {
    DirectoryRecord record;
    // Fills info only for a live entry; otherwise info is left as it was.
    if (FindEntry(name, record) < 0) return false;
    info.name = RecordName(record);
    info.size = RecordSize(record);
    info.reserved1 = Get32(record.bytes + L::kRecordReserved1);
    info.reserved2 = Get32(record.bytes + L::kRecordReserved2);
    info.written = RecordWritten(record);
    info.lastUsed = RecordLastUsed(record);
    return true;
}

bool TFArchive::UpdateEntryRecord(const std::string& name, const DirectoryRecord& record,
                                  int64_t position) {
    return impl_->UpdateEntryRecord(name, record, position);
}

bool TFArchive::TestArchive(int mode, Tresult& result) {
    impl_->CheckUsable();
    return impl_->TestArchive(mode, result);
}

int TFArchive::PackArchive(const std::vector<std::string>& names) {
    return impl_->PackArchive(names);
}

int TFArchive::WastePercent() {
    impl_->CheckUsable();
    return impl_->WastePercent();
}

}  // namespace agendix
