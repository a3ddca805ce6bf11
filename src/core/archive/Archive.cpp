/*
 * Implements the archive object on top of a locked file. A writer holds the file under an
 * exclusive lock, checks that the path still leads to the locked inode, and then creates the
 * header or recovers a journal. A reader takes a shared lock and sees any half-done change as
 * rolled back. Lookups walk the sealed directory records from the header onward, fill a name cache
 * with live entries, and track walkCursor and directoryComplete so that later walks resume or
 * stop. Every change runs inside a Transaction that saves the old bytes first, and
 * AfterFailedChange resets this state when a change fails. Last-used stamps collect in
 * pendingStamps and are written in batches when Close runs from the destructor, which also clears
 * the header's open flag.
 */
#include "core/archive/ArchiveImpl.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "core/platform/FileHandle.h"

namespace agendix {

namespace L = layout;
using namespace codec;

namespace {

// When ExtractEntry is given exactly this text as its destination, it writes to the entry's own
// name instead.
const char kSameName[] = "@SAME|NAME@";
// CreateTempFile replaces this exact token with std::filesystem's temp directory.
const char kTempFolderToken[] = "@WINDOWS|TMP|PATH@";
// Appended to the rejected name in every ArchiveNameError raised here.
const char kInvalidName[] = " Is a invalid file name";
// Raised by Walk for a record that fails to unseal, but only when RaiseOnDamage is set.
const char kDamagedRecord[] = "(1):One or more archive files are damaged!";
// Raised by Verdict for short or mismatched data, but only when RaiseOnDamage is set.
const char kDamagedData[] = "(2):One or more archive files are damaged!";
// RefuseUnlessArchive follows this with the file name and the header fault.
const char kNotAnArchive[] = "The archive is damaged";

// Caps the file part of an ExtractEntry destination; stored entry names use L::kMaxStoredName
// instead.
constexpr std::size_t kMaxDestinationName = 80;
// Stamps closer together than this share one read and one write when they are flushed.
constexpr int64_t kStampGap = 4096;
// Caps one merged stamp span at 1 MiB, so a long run of nearby stamps cannot grow one read buffer
// without bound.
constexpr int64_t kStampSpan = 1 << 20;
// Entries up to this size are read through the file window, like the records around them.
constexpr std::size_t kSmallRead = 4096;

// A lock refusal (EWOULDBLOCK) becomes ArchiveInUseError, which DescribeReadFailure sorts as
// InUse; any other errno becomes a plain ArchiveIoError.
[[noreturn]] void RaiseCannotOpen(const std::string& path, int error) {
    const std::string text = "Cannot open the archive " + path + ": " + ArchiveErrorReason(error);
    if (error == EWOULDBLOCK) throw ArchiveInUseError(text);
    throw ArchiveIoError(text);
}

// Readers hold their shared lock only for one short task, so a writer that meets one waits for
// it this long; a reader that meets a writer waits a little, for a change in passing. A lock held
// for longer than that is someone else's business: the open fails.
constexpr auto kWriterWaitsForReaders = std::chrono::milliseconds(3000);
// A reader gives up after this much waiting, far sooner than a writer does.
constexpr auto kReaderWaitsForWriter = std::chrono::milliseconds(100);
// Pause between two open attempts while the lock stays refused.
constexpr auto kLockRetryPause = std::chrono::milliseconds(5);

// True when every lock on the file is a shared one (readers only).
bool HeldByReadersOnly(const std::string& path) {
    // The probe opens a second description of the file, so its flock competes with the holder's
    // lock like any other open would.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A non-blocking shared lock is granted only while nobody holds an exclusive one; closing the
    // probe drops it again. An unopenable file counts as not readers-only.
    const bool shared = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    return shared;
}

// Opens in the given modes, retrying while the lock is refused and retry() allows it.
template <typename Retry>
FileHandle OpenWaiting(const std::string& path, FileAccess access, FileShare share,
                       FileCreation creation, Retry&& retry) {
    // The wait is measured on the steady clock from the first attempt, so clock changes do not
    // stretch or cut it.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const FileHandle fd = OpenFileHandle(path, access, share, creation, FileAttributes::Normal,
                                             FileCache::RandomAccess);
        // Success, or any failure other than a lock refusal, returns at once with the open's errno
        // left as it is.
        if (fd != kInvalidHandle || errno != EWOULDBLOCK) return fd;
        if (!retry(std::chrono::steady_clock::now() - start)) {
            // errno is set again because the retry predicate may itself call open/close and
            // overwrite it, and RaiseCannotOpen reads errno afterwards.
            errno = EWOULDBLOCK;
            return kInvalidHandle;
        }
        std::this_thread::sleep_for(kLockRetryPause);
    }
}

// A bare name gets the current folder put in front, e.g. "a.agx" run in /work gives "/work/a.agx".
// Any name with a '/' in it, relative or not, is kept as given, and so is the bare name when the
// current folder cannot be read.
std::string WithFolder(const std::string& fileName) {
    if (fileName.find('/') != std::string::npos) return fileName;
    std::error_code error;
    const std::string here = std::filesystem::current_path(error).string();
    return error ? fileName : here + "/" + fileName;
}

}  // namespace

std::string ArchiveErrorReason(int error) {
    // EWOULDBLOCK gets a fixed in-use wording; every other code uses strerror's text.
    return error == EWOULDBLOCK ? "it is in use by another program" : std::strerror(error);
}

UnreadableArchive DescribeReadFailure(const std::string& path, const ArchiveError& error) {
    UnreadableArchive unreadable{path, ReadFailure::Other, error.what()};
    // InUse is tested first because ArchiveInUseError derives from ArchiveIoError and would
    // otherwise fall into the Other branch.
    if (dynamic_cast<const ArchiveInUseError*>(&error)) {
        unreadable.failure = ReadFailure::InUse;
    } else if (!dynamic_cast<const ArchiveIoError*>(&error) &&
               !dynamic_cast<const ArchiveNameError*>(&error)) {
        // Every ArchiveError that is neither an I/O nor a name error (checksum, header) counts as
        // damage.
        unreadable.failure = ReadFailure::Damaged;
    } else {
        // "Cannot open the archive <path>: <reason>": the reason alone.
        const std::string text = error.what();
        // Splitting at the last ": " keeps a path that contains ": " out of the reason, e.g.
        // "Cannot open the archive /a: b: Permission denied" gives "Permission denied".
        const std::size_t colon = text.rfind(": ");
        if (colon != std::string::npos) unreadable.reason = text.substr(colon + 2);
    }
    return unreadable;
}

// An empty folder means '.', and a missing trailing '/' is added. mkostemp replaces the six X's
// and creates the file exclusively, then the descriptor is closed so only the empty file is left.
// An empty return means failure.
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

void Archive::Impl::Open(bool stamp) {
    // Open-always, exclusive; then make sure the name still leads to the file we locked (a
    // compaction elsewhere may have renamed a new file over it meanwhile).
    for (int attempt = 0;; ++attempt) {
        // The lock attempt is retried only while just readers hold the file and for under 3
        // seconds; another writer's exclusive lock makes the predicate false, so the open fails at
        // once.
        const FileHandle fd =
            OpenWaiting(file.path, FileAccess::ReadWrite, FileShare::None, FileCreation::OpenAlways,
                        [&](auto waited) {
                            return waited < kWriterWaitsForReaders && HeldByReadersOnly(file.path);
                        });
        if (fd == kInvalidHandle) RaiseCannotOpen(file.path, errno);
        // Matching device and inode of the path and of the locked handle proves the lock guards
        // the file the name now leads to.
        struct stat byName {
        }, byHandle{};
        if (::stat(file.path.c_str(), &byName) == 0 && ::fstat(fd, &byHandle) == 0 &&
            byName.st_ino == byHandle.st_ino && byName.st_dev == byHandle.st_dev) {
            file.Reset(fd);
            break;
        }
        ::close(fd);
        // Ten attempts (0 to 9) are made before giving up.
        if (attempt == 9)
            throw ArchiveIoError("Cannot open the archive " + file.path +
                                 ": it keeps being replaced");
    }

    // Through a symbolic link, the journal and the compacted copy belong beside the real file.
    if (char* real = ::realpath(file.path.c_str(), nullptr)) {
        // Resolving the link after locking means that JournalPathOf and the pack files derive from
        // the real path from here on.
        file.path = real;
        std::free(real);
    }

    if (file.Size() == 0) {
        // A new archive (or an empty file, which holds nothing to lose). A journal beside it
        // belongs to no archive.
        ::unlink(JournalPathOf(file.path).c_str());
        // The open flag stays 1 while an object holds the file; only Close writes it back as 0.
        std::memcpy(header + L::kHeaderMagic, L::kMagic, 4);
        Put32(header + L::kHeaderSizeField, L::kHeaderSize);
        Put16(header + L::kHeaderVersion, L::kVersion);
        PutDate(header + L::kHeaderStamp, Now());
        header[L::kHeaderOpenFlag] = 1;
        file.WriteAt(0, header, L::kHeaderSize);
        // A new archive holds just the header, so the journal recovery and stale-file cleanup
        // below are skipped.
        size = L::kHeaderSize;
        return;
    }
    // Nothing is written to a file before it is known to be an archive.
    RefuseUnlessArchive();
    // Recovery runs before size is read because a rollback may change the file's length.
    RecoverJournal(file);
    // A set open flag means the previous writer never reached Close, so files its compaction may
    // have left are removed.
    if (header[L::kHeaderOpenFlag] != 0) RemoveStalePackFiles();
    size = file.Size();
    // The date is refreshed only on request, but the header with the open flag set is written
    // either way.
    if (stamp) PutDate(header + L::kHeaderStamp, Now());
    header[L::kHeaderOpenFlag] = 1;
    file.WriteAt(0, header, L::kHeaderSize);
}

void Archive::Impl::RefuseUnlessArchive() {
    // HeaderFault gets the header bytes and the count actually read; an empty result means the
    // header is sound.
    const std::string fault = HeaderFault(header, file.ReadAt(0, header, L::kHeaderSize));
    if (fault.empty()) return;
    // The handle and its lock are released here because a constructor that throws never reaches
    // the destructor's Close.
    file.Close();
    throw ArchiveChecksumError(std::string(kNotAnArchive) + ": " + owner.FileName() + ": " + fault);
}

void Archive::Impl::OpenForReading() {
    // Set first, so Close and Stamp treat this object as a reader even if the open below throws.
    readOnly = true;
    const FileHandle fd =
        OpenWaiting(file.path, FileAccess::Read, FileShare::Read, FileCreation::OpenExisting,
                    [](auto waited) { return waited < kReaderWaitsForWriter; });
    if (fd == kInvalidHandle) RaiseCannotOpen(file.path, errno);
    file.Reset(fd);
    if (char* real = ::realpath(file.path.c_str(), nullptr)) {
        file.path = real;
        std::free(real);
    }
    // With our shared lock held no writer is at work, so a journal is one that a writer left when
    // it died: read the file as its rollback will leave it, and leave the rollback to a writer.
    JournalImage before;
    // From here on, reads see the bytes as the journal's rollback would leave them, and size is
    // taken from that image.
    if (ReadJournalImage(file.path, before)) file.ReadAsBefore(std::move(before));
    size = file.Size();
    // An empty file passes without a header check and is not written to.
    if (size == 0) return;  // holds nothing, like a new archive
    RefuseUnlessArchive();
    // Cleanup after an unclosed writer runs even for a reader.
    if (header[L::kHeaderOpenFlag] != 0) RemoveStalePackFiles();
}

void Archive::Impl::Close() {
    // A negative fd means the file was never opened or is already closed, so Close can run twice.
    if (file.fd < 0) return;
    if (readOnly) {
        file.Close();
        return;
    }
    // While the file waits for journal recovery, neither stamps nor a cleared flag are written, so
    // the next writer still sees the open flag and recovers.
    if (!file.needsRecovery) {
        try {
            FlushStamps();
        } catch (const std::exception&) {
            // A lost last-used stamp costs nothing; the entries are intact.
        }
        // Clearing the flag marks a clean close for the next open.
        header[L::kHeaderOpenFlag] = 0;
        try {
            file.WriteAt(0, header, L::kHeaderSize);
        } catch (const std::exception&) {
        }
    }
    file.Close();
}

bool Archive::Impl::ReadRecordAt(int64_t position, DirectoryRecord& record) {
    record = DirectoryRecord{};
    // ReadSmallAt serves the record from the file window. The size byte is forced after unsealing,
    // so even a damaged record yields a usable stored size for stepping on.
    file.ReadSmallAt(position, record.bytes, L::kRecordSize);
    const bool sound = UnsealWithRecordKey(record.bytes);
    record.bytes[L::kRecordSizeByte] = L::kRecordSize;
    return sound;
}

void Archive::Impl::WriteRecord(int64_t position, const DirectoryRecord& record) {
    DirectoryRecord sealed = record;
    // Sealing a copy leaves the caller's record in plain form.
    SealWithRecordKey(sealed.bytes);
    file.WriteAt(position, sealed.bytes, L::kRecordSize);
}

// Returns the position of the next live record at or after cursor, or -1 at the end. walkCursor is
// left just past the last entry scanned, so FindNextEntry resumes there. The next cursor is
// position + record + stored data; with a 100-byte record at 28 holding 50 stored bytes, the walk
// steps to 178.
int64_t Archive::Impl::Walk(int64_t cursor, DirectoryRecord& record) {
    // A record cut short by the end of the file ends the walk like a step beyond it.
    while (cursor + static_cast<int64_t>(L::kRecordSize) <= size) {
        const int64_t position = cursor;
        if (!ReadRecordAt(position, record)) {
            if (owner.RaiseOnDamage) throw ArchiveHeaderError(kDamagedRecord);
            // Without RaiseOnDamage a bad record is remembered, so Stamp never writes over it.
            damagedRecords.insert(position);
        }
        auto stamped = pendingStamps.find(position);
        // An unflushed stamp is newer than the file's copy, so it replaces what was read.
        if (stamped != pendingStamps.end()) record = stamped->second;
        cursor = position + static_cast<int64_t>(L::kRecordSize) + RecordStoredSize(record);
        walkCursor = cursor;
        // Once the end is reached, FindEntry relies on the cache alone.
        if (cursor >= size) directoryComplete = true;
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

// Names match with A to Z folded. On a cache miss with the directory not yet fully walked, the
// scan restarts at the first record and caches every live record it passes. Once the walk is
// complete, a cache miss is final, so the cache must hold every live entry.
int64_t Archive::Impl::FindEntry(const std::string& name, DirectoryRecord& record) {
    record = DirectoryRecord{};
    record.bytes[L::kRecordSizeByte] = L::kRecordSize;
    const std::string wanted = LowerAscii(name);
    const int64_t cached = cache.Lookup(wanted, record);
    if (cached >= 0) return cached;
    if (!directoryComplete) {
        DirectoryRecord walked;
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

int Archive::Impl::Verdict(bool complete, uint32_t dataCheck, uint32_t storedCheck,
                           const DirectoryRecord& record) const {
    // Data passes only when it was read in full and both running checks equal the record's fields.
    if (complete && dataCheck == DataCheckOf(record) && storedCheck == StoredCheckOf(record))
        return kEntryOk;
    if (owner.RaiseOnDamage) throw ArchiveChecksumError(kDamagedData);
    return kEntryCheckDiffers;
}

void Archive::Impl::Stamp(DirectoryRecord record, int64_t position) {
    // Read-only objects, damaged records and records reaching past the end are never stamped.
    if (readOnly || damagedRecords.count(position) != 0 ||
        position + static_cast<int64_t>(L::kRecordSize) > size)
        return;
    PutDate(record.bytes + L::kRecordLastUsed, Now());
    // Keyed by position, so a second read of the same entry replaces the pending stamp.
    pendingStamps[position] = record;
    // The cache gets the stamped copy so that later lookups report the new last-used date.
    if (IsLive(record)) cache.Store(record, position);
}

// Ascending positions merge into spans while the gap is at most kStampGap and the span stays
// within kStampSpan. With 100-byte records, stamps at 1000 and 3000 give one span 1000–3100 (gap
// 1900), while a stamp at 9000 starts a new one (gap 5900).
void Archive::Impl::FlushStamps() {
    if (pendingStamps.empty()) return;
    struct Span {
        int64_t start;
        int64_t end;
    };
    std::vector<Span> spans;
    for (const auto& [position, record] : pendingStamps) {
        const int64_t end = position + static_cast<int64_t>(L::kRecordSize);
        // pendingStamps is a std::map, so positions arrive sorted; both the merge and the
        // forward-only span index below depend on that.
        if (!spans.empty() && position - spans.back().end <= kStampGap &&
            end - spans.back().start <= kStampSpan) {
            spans.back().end = end;
        } else {
            spans.push_back({position, end});
        }
    }
    try {
        std::vector<std::vector<uint8_t>> contents(spans.size());
        for (std::size_t i = 0; i < spans.size(); ++i) {
            contents[i].resize(static_cast<std::size_t>(spans[i].end - spans[i].start));
            if (file.ReadAt(spans[i].start, contents[i].data(), contents[i].size()) !=
                contents[i].size())
                throw ArchiveIoError("Cannot read the archive " + file.path);
        }
        // Only the records change; the bytes between them are written back as they were read,
        // so a write cut short leaves them the same either way.
        Transaction change(file, size);
        // SaveCopy hands the journal the old record bytes from the buffers just read, so the
        // journal needs no second read, and it holds them before Start.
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
            // Each stamp is sealed into its span buffer, so each span goes out in one write.
            DirectoryRecord sealed = record;
            SealWithRecordKey(sealed.bytes);
            std::memcpy(contents[span].data() + (position - spans[span].start), sealed.bytes,
                        L::kRecordSize);
        }
        for (std::size_t i = 0; i < spans.size(); ++i)
            file.WriteAt(spans[i].start, contents[i].data(), contents[i].size());
        change.Commit();
    } catch (...) {
        // Failed stamps are dropped, not retried, and what was known of the file is reset before
        // the error goes on.
        pendingStamps.clear();
        AfterFailedChange();
        throw;
    }
    pendingStamps.clear();
}

// After a truncation at position, stamps and damage marks at or beyond it refer to bytes that no
// longer exist.
void Archive::Impl::ForgetFrom(int64_t position) {
    pendingStamps.erase(pendingStamps.lower_bound(position), pendingStamps.end());
    std::erase_if(damagedRecords, [position](int64_t p) { return p >= position; });
}

// Only the one record's stamp and damage mark are dropped; anything at other positions stays.
void Archive::Impl::ForgetAt(int64_t position) {
    pendingStamps.erase(position);
    damagedRecords.erase(position);
}

void Archive::Impl::AfterFailedChange() {
    // The file is back as it was (or waits for recovery); what we knew of it may not be.
    size = file.Size();
    cache.Clear();
    directoryComplete = false;
    // The next lookup walks again from the first record.
    walkCursor = L::kHeaderSize;
}

// An entry whose old copy lies in the middle has its old record journaled and marked deleted, and
// the new entry is appended. When the old entry is last, the whole old entry is journaled and
// overwritten in place. E.g. old entry at 500 with 300 stored bytes and size 900: 500+100+300 is
// not below 900, so the new entry is written at 500, and with 100 data bytes its end is 700, so
// the file is truncated to 700.
bool Archive::Impl::WriteEntry(const std::string& name, const uint8_t* data, uint64_t count) {
    const std::string bare = DropFolderPart(name);
    if (!IsValidFilePart(bare, L::kMaxStoredName)) throw ArchiveNameError(name + kInvalidName);
    CheckWritable();
    // The size fields are 32-bit, which sets this limit.
    if (count > UINT32_MAX)
        throw ArchiveIoError("Cannot write " + bare + " to the archive " + file.path +
                             ": an entry holds less than 4 GiB");
    DirectoryRecord old;
    const int64_t oldPosition = FindEntry(bare, old);
    const DateTime now = Now();
    const int64_t original = size;
    // The new entry goes to the end; when the old one is last, it is cut off first and the new
    // one takes its place.
    int64_t at = size;
    bool cutOld = false;
    DirectoryRecord record = NewRecord(bare, now);
    try {
        Transaction change(file, original);
        if (oldPosition >= 0) {
            if (oldPosition + static_cast<int64_t>(L::kRecordSize) + RecordStoredSize(old) < size) {
                change.Save(oldPosition, L::kRecordSize);
            } else {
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
        // Both checks start from kDataSeed; EncodeBlock scrambles up to kDataBlock bytes into the
        // shared Block() buffer and advances both checks.
        uint32_t dataCheck = L::kDataSeed, storedCheck = L::kDataSeed;
        const int64_t dataStart = at + static_cast<int64_t>(L::kRecordSize);
        for (uint64_t done = 0; done < count;) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<uint64_t>(L::kDataBlock, count - done));
            EncodeBlock(data + done, Block(), n, dataCheck, storedCheck);
            file.WriteAt(dataStart + static_cast<int64_t>(done), Block(), n);
            done += n;
        }
        // Data size and stored size are written equal.
        Put32(record.bytes + L::kRecordDataSize, static_cast<uint32_t>(count));
        Put32(record.bytes + L::kRecordStoredSize, static_cast<uint32_t>(count));
        Put32(record.bytes + L::kRecordDataCheck, dataCheck);
        Put32(record.bytes + L::kRecordStoredCheck, storedCheck);
        WriteRecord(at, record);
        const int64_t end = dataStart + static_cast<int64_t>(count);
        if (cutOld && end < original) file.Truncate(end);
        change.Commit();
        // size moves only after Commit; on failure AfterFailedChange reads it back from the file.
        size = end;
    } catch (...) {
        AfterFailedChange();
        throw;
    }
    if (oldPosition >= 0) {
        // The old name is removed before the new record is stored, so no stale position survives
        // under either spelling of the name.
        cache.Remove(bare);
        if (cutOld) {
            ForgetFrom(oldPosition);
        } else {
            ForgetAt(oldPosition);
        }
    }
    cache.Store(record, at);
    return true;
}

// Duplicates fold to one write per name, holding the last text in the first occurrence's slot.
// ("A.txt","1"), ("b","2"), ("a.TXT","3") give [("a.TXT","3"), ("b","2")]. Texts are held by
// pointer into entries for the whole call.
void Archive::Impl::WriteEntries(const std::vector<std::pair<std::string, std::string>>& entries,
                                 const std::vector<std::string>& deletes) {
    CheckWritable();
    // The last text of each name (names match without regard to the case of A to Z).
    std::vector<std::pair<std::string, const std::string*>> writes;
    std::map<std::string, std::size_t> slotOfName;
    for (const auto& [name, text] : entries) {
        const std::string bare = DropFolderPart(name);
        if (!IsValidFilePart(bare, L::kMaxStoredName)) throw ArchiveNameError(name + kInvalidName);
        if (text.size() > UINT32_MAX)
            throw ArchiveIoError("Cannot write " + bare + " to the archive " + file.path +
                                 ": an entry holds less than 4 GiB");
        const auto [at, added] = slotOfName.try_emplace(LowerAscii(bare), writes.size());
        if (added)
            writes.emplace_back(bare, &text);
        else
            writes[at->second] = {bare, &text};
    }
    std::vector<std::pair<int64_t, DirectoryRecord>> olds;
    for (const auto& write : writes) {
        DirectoryRecord old;
        const int64_t position = FindEntry(write.first, old);
        if (position >= 0) olds.emplace_back(position, old);
    }
    for (const std::string& name : deletes) {
        const std::string bare = DropFolderPart(name);
        // A name that is also written is skipped here, since its old record is already marked
        // deleted by the write.
        if (slotOfName.count(LowerAscii(bare))) continue;
        DirectoryRecord old;
        const int64_t position = FindEntry(bare, old);
        // A position already listed is skipped, so one record is never saved or marked twice.
        if (position >= 0 && std::none_of(olds.begin(), olds.end(), [&](const auto& known) {
                return known.first == position;
            }))
            olds.emplace_back(position, old);
    }
    // With nothing to write or delete, no transaction is opened.
    if (writes.empty() && olds.empty()) return;
    const DateTime now = Now();
    const int64_t original = size;
    std::vector<std::pair<int64_t, DirectoryRecord>> written;
    try {
        // New entries go to the end; the old ones are only marked deleted, so the journal
        // holds their records and the old size.
        Transaction change(file, original);
        // No old entry is cut off here, even a last one; every new entry is appended after the
        // original size.
        for (const auto& [position, old] : olds) change.Save(position, L::kRecordSize);
        change.Start();
        for (auto& [position, old] : olds) {
            MarkDeleted(old, now);
            WriteRecord(position, old);
        }
        int64_t at = original;
        for (const auto& [name, text] : writes) {
            DirectoryRecord record = NewRecord(name, now);
            const auto* data = reinterpret_cast<const uint8_t*>(text->data());
            const uint64_t count = text->size();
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
            WriteRecord(at, record);
            written.emplace_back(at, record);
            at = dataStart + static_cast<int64_t>(count);
        }
        change.Commit();
        size = at;
    } catch (...) {
        AfterFailedChange();
        throw;
    }
    // Cache updates follow the commit; removals come first because a rewritten name's new record
    // must win.
    for (const auto& [position, old] : olds) {
        cache.Remove(RecordName(old));
        ForgetAt(position);
    }
    for (const auto& [position, record] : written) cache.Store(record, position);
}

void Archive::Impl::DeleteEntry(const std::string& name) {
    CheckWritable();
    DirectoryRecord record;
    const int64_t position = FindEntry(name, record);
    // A missing name is not an error.
    if (position < 0) return;
    try {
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
            size = position;
            ForgetFrom(position);
        }
    } catch (...) {
        AfterFailedChange();
        throw;
    }
    // The cache is cleared under the name as given; lookups fold case.
    cache.Remove(name);
}

bool Archive::Impl::UpdateEntryRecord(const std::string& name, const DirectoryRecord& record,
                                      int64_t position) {
    CheckWritable();
    // A position of -1 asks for a lookup by name; any other value is trusted as the record's
    // position.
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
        // A record written past the current end grows the known size to cover it.
        size = std::max(size, position + static_cast<int64_t>(L::kRecordSize));
    } catch (...) {
        AfterFailedChange();
        throw;
    }
    // The written record replaces any pending stamp at this position.
    ForgetAt(position);
    if (IsLive(record)) {
        cache.Store(record, position);
    } else {
        DirectoryRecord cached;
        // A record that is no longer live leaves the cache only when the cache points at this very
        // position.
        if (cache.Lookup(RecordName(record), cached) == position) cache.Remove(RecordName(record));
    }
    return true;
}

// Reads no more than the file holds: with 5000 stored bytes but only 3000 before the end, present
// is 3000, so done != stored and the verdict reports damage. Blocks are decoded in place, and
// blocks of at most kSmallRead bytes go through the file window. A short read stops the loop.
int Archive::Impl::ReadEntryText(const std::string& name, std::string& text, bool stamp) {
    CheckUsable();
    DirectoryRecord record;
    const int64_t position = FindEntry(name, record);
    if (position < 0) return kEntryNotDone;
    const int64_t start = position + static_cast<int64_t>(L::kRecordSize);
    const uint64_t stored = RecordStoredSize(record);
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
    // Stamping comes before Verdict, which may throw, so even damaged data gets its last-used
    // date.
    if (stamp) Stamp(record, position);
    return Verdict(done == stored, dataCheck, storedCheck, record);
}

int Archive::Impl::ReadEntryBuffer(const std::string& name, uint8_t* buffer, bool stamp,
                                   uint32_t* count) {
    CheckUsable();
    // count is zeroed first so it is defined on every early return.
    if (count) *count = 0;
    DirectoryRecord record;
    const int64_t position = FindEntry(name, record);
    // The limit is checked on the record's size field, because buffer holds only kMaxBufferEntry
    // bytes.
    if (position < 0 || RecordSize(record) > kMaxBufferEntry) return kEntryNotDone;
    const int64_t start = position + static_cast<int64_t>(L::kRecordSize);
    const uint64_t wanted = std::min<uint64_t>(RecordStoredSize(record), kMaxBufferEntry);
    const uint64_t present = std::min<uint64_t>(wanted, std::max<int64_t>(0, size - start));
    // The whole entry is read in one call, without the file window.
    const std::size_t got = file.ReadAt(start, buffer, static_cast<std::size_t>(present));
    uint32_t dataCheck = L::kDataSeed, storedCheck = L::kDataSeed;
    DecodeBlock(buffer, buffer, got, dataCheck, storedCheck);
    if (count) *count = static_cast<uint32_t>(got);
    if (stamp) Stamp(record, position);
    return Verdict(got == RecordStoredSize(record), dataCheck, storedCheck, record);
}

int Archive::Impl::ExtractEntry(const std::string& name, const std::string& destination,
                                bool stamp) {
    // The entry name is checked in full; a destination other than the token only has its file part
    // checked, against the 80-byte limit.
    if (!IsValidEntryName(name)) throw ArchiveNameError(name + kInvalidName);
    std::string target = destination;
    if (destination == kSameName) {
        target = name;
    } else if (!IsValidFilePart(DropFolderPart(destination), kMaxDestinationName)) {
        throw ArchiveNameError(destination + kInvalidName);
    }
    CheckUsable();
    DirectoryRecord record;
    const int64_t position = FindEntry(DropFolderPart(name), record);
    if (position < 0) return kEntryNotDone;
    const FileHandle out =
        OpenFileHandle(target, FileAccess::Write, FileShare::None, FileCreation::CreateAlways,
                       FileAttributes::Normal, FileCache::SequentialScan);
    // The output is created, and truncated, before the entry's data is streamed into it.
    if (out == kInvalidHandle) return kEntryNotDone;
    uint32_t dataCheck = L::kDataSeed, storedCheck = L::kDataSeed;
    bool written = true;
    // The callback returning false stops StreamData after a short write.
    const bool complete = StreamData(position, record, true, dataCheck, storedCheck,
                                     [&](const uint8_t* bytes, std::size_t n) {
                                         written = WriteBlock(out, bytes, n) == n;
                                         return written;
                                     });
    CloseFileHandle(out);
    if (!written) return kEntryNotDone;
    if (stamp) Stamp(record, position);
    return Verdict(complete, dataCheck, storedCheck, record);
}

int Archive::Impl::ExtractEntryToHandle(const std::string& name, int fd, bool stamp,
                                        bool unscramble) {
    // The caller's descriptor is written to but never closed here.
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

// ----------------------------------------------------------------------------------------------
// The public face

Archive::Archive(const std::string& fileName, bool stamp)
    : impl_(std::make_unique<Impl>(*this)), fileName_(WithFolder(fileName)) {
    // The path must be set before Open, which reads it; Impl also keeps this object to read
    // RaiseOnDamage and FileName.
    impl_->file.path = fileName_;
    impl_->Open(stamp);
}

Archive::Archive(const std::string& fileName, bool stamp, ArchiveAccess access)
    : impl_(std::make_unique<Impl>(*this)), fileName_(WithFolder(fileName)) {
    impl_->file.path = fileName_;
    if (access == ArchiveAccess::ReadOnly) {
        impl_->OpenForReading();
    } else {
        impl_->Open(stamp);
    }
}

Archive::~Archive() {
    // Close swallows stamp and header write errors, so the destructor does not throw from them.
    impl_->Close();
}

bool Archive::HasEntry(const std::string& name) {
    DirectoryRecord record;
    return FindEntry(name, record) >= 0;
}

bool Archive::ListEntries(std::vector<std::string>& names) {
    names.clear();
    DirectoryRecord record;
    // Names come in file order through the shared walkCursor; the result is always true.
    for (int64_t p = FindFirstEntry(record); p >= 0; p = FindNextEntry(record))
        names.push_back(RecordName(record));
    return true;
}

int64_t Archive::FindEntry(const std::string& name, DirectoryRecord& record) {
    impl_->CheckUsable();
    return impl_->FindEntry(name, record);
}

int64_t Archive::FindFirstEntry(DirectoryRecord& record) {
    impl_->CheckUsable();
    // Starts at the first record after the header.
    return impl_->Walk(L::kHeaderSize, record);
}

int64_t Archive::FindNextEntry(DirectoryRecord& record) {
    impl_->CheckUsable();
    // Resumes where the last Walk stopped.
    return impl_->Walk(impl_->walkCursor, record);
}

int Archive::ReadEntryText(const std::string& name, std::string& text, bool stamp) {
    return impl_->ReadEntryText(name, text, stamp);
}

int Archive::ReadEntryBuffer(const std::string& name, uint8_t* buffer, bool stamp,
                             uint32_t* count) {
    return impl_->ReadEntryBuffer(name, buffer, stamp, count);
}

bool Archive::WriteEntryText(const std::string& name, const std::string& text) {
    return impl_->WriteEntry(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void Archive::WriteEntries(const std::vector<std::pair<std::string, std::string>>& entries,
                           const std::vector<std::string>& deletes) {
    impl_->WriteEntries(entries, deletes);
}

bool Archive::WriteEntryBuffer(const std::string& name, const uint8_t* buffer, uint32_t count) {
    // Larger counts are refused before any name check or write.
    if (count > kMaxBufferEntry) return false;
    return impl_->WriteEntry(name, buffer, count);
}

int Archive::ExtractEntry(const std::string& name, const std::string& destination, bool stamp) {
    return impl_->ExtractEntry(name, destination, stamp);
}

int Archive::ExtractEntryToHandle(const std::string& name, int fd, bool stamp, bool unscramble) {
    return impl_->ExtractEntryToHandle(name, fd, stamp, unscramble);
}

void Archive::DeleteEntry(const std::string& name) {
    impl_->DeleteEntry(name);
}

bool Archive::GetEntryInfo(const std::string& name, EntryInfo& info) {
    DirectoryRecord record;
    if (FindEntry(name, record) < 0) return false;
    info.name = RecordName(record);
    // This is the size field, which may differ from the stored size that reads use.
    info.size = RecordSize(record);
    info.reserved1 = Get32(record.bytes + L::kRecordReserved1);
    info.reserved2 = Get32(record.bytes + L::kRecordReserved2);
    info.written = RecordWritten(record);
    info.lastUsed = RecordLastUsed(record);
    return true;
}

bool Archive::UpdateEntryRecord(const std::string& name, const DirectoryRecord& record,
                                int64_t position) {
    return impl_->UpdateEntryRecord(name, record, position);
}

bool Archive::TestArchive(int mode, Tresult& result) {
    impl_->CheckUsable();
    return impl_->TestArchive(mode, result);
}

int Archive::PackArchive(const std::vector<std::string>& names) {
    return impl_->PackArchive(names);
}

int Archive::WastePercent() {
    impl_->CheckUsable();
    return impl_->WastePercent();
}

}  // namespace agendix
