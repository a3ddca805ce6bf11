/*
 * Exercises the file handle calls, which open a path with an access mode, a sharing mode, a
 * creation mode, attributes and a caching hint, and return kInvalidHandle when the open is
 * refused. The tests check that an exclusive open blocks a second open both in this process and in
 * a forked child, and that shared readers can coexist. They also check how each creation mode
 * treats a missing or existing file, that delete-on-close removes the file, and how reads, writes
 * and seeks move the position. Files live under the ArchiveTest fixture's Path.
 */
#include "core/platform/FileHandle.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "archive/ArchiveFixture.h"

namespace agendix::testing {
namespace {

using FileHandleTest = ArchiveTest;

TEST_F(FileHandleTest, ExclusiveOpenRefusesASecondOpenInThisProcessAndAnother) {
    const std::string path = Path("held");
    ASSERT_TRUE(CreateEmptyFile(path));
    const FileHandle held =
        OpenFileHandle(path, FileAccess::ReadWrite, FileShare::None, FileCreation::OpenExisting,
                       FileAttributes::Normal, FileCache::RandomAccess);
    ASSERT_NE(held, kInvalidHandle);
    EXPECT_EQ(
        OpenFileHandle(path, FileAccess::ReadWrite, FileShare::None, FileCreation::OpenExisting,
                       FileAttributes::Normal, FileCache::RandomAccess),
        kInvalidHandle);
    // Even an open that only reads and would share reading is refused, because the holder allowed
    // no sharing at all.
    EXPECT_EQ(OpenFileHandle(path, FileAccess::Read, FileShare::Read, FileCreation::OpenExisting,
                             FileAttributes::Normal, FileCache::NoHint),
              kInvalidHandle);  // even a shared reader

    // The child checks the refusal from a separate process and reports it through its exit code, 0
    // meaning refused; _exit ends the child without running its copy of the test framework's
    // cleanup.
    const pid_t child = fork();
    if (child == 0)
        _exit(OpenFileHandle(path, FileAccess::ReadWrite, FileShare::None,
                             FileCreation::OpenExisting, FileAttributes::Normal,
                             FileCache::RandomAccess) == kInvalidHandle
                  ? 0
                  : 1);
    int status = 0;
    waitpid(child, &status, 0);
    // A child that crashed or was killed by a signal fails WIFEXITED, so an abnormal end counts as
    // a failure too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    CloseFileHandle(held);
    // Once the holder closes, the same exclusive open succeeds, so the lock belonged to that
    // handle and was released with it.
    const FileHandle again =
        OpenFileHandle(path, FileAccess::ReadWrite, FileShare::None, FileCreation::OpenExisting,
                       FileAttributes::Normal, FileCache::RandomAccess);
    EXPECT_NE(again, kInvalidHandle);
    CloseFileHandle(again);
}

TEST_F(FileHandleTest, SharedOpensCoexist) {
    const std::string path = Path("shared");
    ASSERT_TRUE(CreateEmptyFile(path));
    const FileHandle a =
        OpenFileHandle(path, FileAccess::Read, FileShare::Read, FileCreation::OpenExisting,
                       FileAttributes::Normal, FileCache::NoHint);
    const FileHandle b =
        OpenFileHandle(path, FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting,
                       FileAttributes::Normal, FileCache::NoHint);
    EXPECT_NE(a, kInvalidHandle);
    EXPECT_NE(b, kInvalidHandle);
    CloseFileHandle(a);
    CloseFileHandle(b);
}

TEST_F(FileHandleTest, CreationModes) {
    const std::string path = Path("c");
    EXPECT_EQ(OpenFileHandle(path, FileAccess::ReadWrite, FileShare::None,
                             FileCreation::OpenExisting, FileAttributes::Normal, FileCache::NoHint),
              kInvalidHandle);  // open existing, missing
    // A value outside the FileCreation enumerators must be refused rather than treated as one of
    // the modes.
    EXPECT_EQ(
        OpenFileHandle(path, FileAccess::ReadWrite, FileShare::None, static_cast<FileCreation>(8),
                       FileAttributes::Normal, FileCache::NoHint),
        kInvalidHandle);  // not a creation mode
    FileHandle h =
        OpenFileHandle(path, FileAccess::ReadWrite, FileShare::None, FileCreation::CreateNew,
                       FileAttributes::Normal, FileCache::NoHint);  // create new
    ASSERT_NE(h, kInvalidHandle);
    // These five bytes are what the later size checks expect.
    EXPECT_EQ(WriteBlock(h, "hello", 5), 5u);
    CloseFileHandle(h);
    EXPECT_EQ(OpenFileHandle(path, FileAccess::ReadWrite, FileShare::None, FileCreation::CreateNew,
                             FileAttributes::Normal, FileCache::NoHint),
              kInvalidHandle);  // create new, exists

    // OpenAlways on an existing file keeps its five bytes, and FileSizeOf confirms that below.
    h = OpenFileHandle(path, FileAccess::ReadWrite, FileShare::None, FileCreation::OpenAlways,
                       FileAttributes::Normal, FileCache::NoHint);  // open always keeps the content
    ASSERT_NE(h, kInvalidHandle);
    EXPECT_EQ(FileSizeOf(h), 5);
    // Create-always on a file someone holds exclusively is refused and truncates nothing.
    EXPECT_EQ(OpenFileHandle(path, FileAccess::Write, FileShare::None, FileCreation::CreateAlways,
                             FileAttributes::Normal, FileCache::SequentialScan),
              kInvalidHandle);
    // The size is read by path rather than through h, so it reflects the file on disk.
    EXPECT_EQ(std::filesystem::file_size(path), 5u);
    CloseFileHandle(h);

    h = OpenFileHandle(path, FileAccess::Write, FileShare::None, FileCreation::CreateAlways,
                       FileAttributes::Normal,
                       FileCache::SequentialScan);  // create always truncates
    ASSERT_NE(h, kInvalidHandle);
    EXPECT_EQ(FileSizeOf(h), 0);
    CloseFileHandle(h);
}

TEST_F(FileHandleTest, DeleteOnCloseRemovesTheFile) {
    const std::string path = Path("doomed");
    const FileHandle h =
        OpenFileHandle(path, FileAccess::ReadWrite, FileShare::None, FileCreation::CreateAlways,
                       FileAttributes::DeleteOnClose, FileCache::NoHint);
    ASSERT_NE(h, kInvalidHandle);
    // The file exists while its handle is open; it goes away only at close.
    EXPECT_TRUE(std::filesystem::exists(path));
    CloseFileHandle(h);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(FileHandleTest, ReadWriteAndSeeks) {
    const std::string path = Path("rw");
    const FileHandle h =
        OpenFileHandle(path, FileAccess::ReadWrite, FileShare::None, FileCreation::CreateAlways,
                       FileAttributes::Normal, FileCache::NoHint);
    ASSERT_NE(h, kInvalidHandle);
    EXPECT_EQ(WriteBlock(h, "0123456789", 10), 10u);
    EXPECT_EQ(FilePosition(h), 10);
    EXPECT_EQ(FileSizeOf(h), 10);
    // SeekTo is absolute and SeekBy is relative and returns the new position: 4+2=6, then 6-3=3.
    EXPECT_TRUE(SeekTo(h, 4));
    EXPECT_EQ(SeekBy(h, 2), 6);
    EXPECT_EQ(SeekBy(h, -3), 3);
    char buffer[16] = {};
    // From position 3 only 7 of the 10 bytes remain, so a 16-byte read returns 7, and the zeroed
    // buffer keeps the text terminated for STREQ; the next read, at the end, returns 0.
    EXPECT_EQ(ReadBlock(h, buffer, 16), 7u);  // short at the end of the file
    EXPECT_STREQ(buffer, "3456789");
    EXPECT_EQ(ReadBlock(h, buffer, 4), 0u);
    EXPECT_TRUE(SeekToStart(h));
    EXPECT_EQ(FilePosition(h), 0);
    EXPECT_TRUE(SeekToEnd(h));
    EXPECT_EQ(FilePosition(h), 10);
    // A negative absolute position is refused.
    EXPECT_FALSE(SeekTo(h, -1));
    CloseFileHandle(h);
}

TEST_F(FileHandleTest, CreateEmptyFileTruncates) {
    const std::string path = Path("e");
    WriteBytes(path, Bytes(50, 1));
    EXPECT_TRUE(CreateEmptyFile(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    // CreateEmptyFile does not create a missing parent folder, so a path under one fails.
    EXPECT_FALSE(CreateEmptyFile(Path("missing-folder/e")));
}

}  // namespace
}  // namespace agendix::testing
