/*
 * Exercises the file-handle layer through OpenFileHandle and its numeric codes. It checks how an
 * open that holds a file refuses other opens, in this process and in a forked one. It also covers
 * the creation and truncation codes, delete on close, block reads and writes with seeks, and
 * CreateEmptyFile.
 */
#include "platform/IOruti.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "ArchiveFixture.h"

namespace agendix::testing {
namespace {

using IOruti = ArchiveTest;

// The hold of the first open is checked three ways: the same open repeated, a reader-style open,
// and the same open from a forked child whose exit code carries the outcome.
TEST_F(IOruti, ExclusiveOpenRefusesASecondOpenInThisProcessAndAnother) {
    const std::string path = Path("held");
    ASSERT_TRUE(CreateEmptyFile(path));
    const FileHandle held = OpenFileHandle(path, 4, 5, 6, 6, 2);
    ASSERT_NE(held, kInvalidHandle);
    EXPECT_EQ(OpenFileHandle(path, 4, 5, 6, 6, 2), kInvalidHandle);
    EXPECT_EQ(OpenFileHandle(path, 3, 3, 6, 6, 4), kInvalidHandle);  // even a shared reader

    const pid_t child = fork();
    // The child answers with exit code 0 when it was refused and leaves with _exit, so it skips
    // the atexit handlers and stdio flushing it copied from the test process.
    if (child == 0) _exit(OpenFileHandle(path, 4, 5, 6, 6, 2) == kInvalidHandle ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    CloseFileHandle(held);
    // Once the holder is closed the identical open succeeds, so the earlier refusals came from the
    // held handle and not from the file itself.
    const FileHandle again = OpenFileHandle(path, 4, 5, 6, 6, 2);
    EXPECT_NE(again, kInvalidHandle);
    CloseFileHandle(again);
}

TEST_F(IOruti, SharedOpensCoexist) {
    const std::string path = Path("shared");
    ASSERT_TRUE(CreateEmptyFile(path));
    const FileHandle a = OpenFileHandle(path, 3, 3, 6, 6, 4);
    const FileHandle b = OpenFileHandle(path, 0, 0, 6, 6, 4);
    EXPECT_NE(a, kInvalidHandle);
    EXPECT_NE(b, kInvalidHandle);
    CloseFileHandle(a);
    CloseFileHandle(b);
}

TEST_F(IOruti, CreationCodes) {
    const std::string path = Path("c");
    EXPECT_EQ(OpenFileHandle(path, 4, 5, 6, 6, 4), kInvalidHandle);  // open existing, missing
    EXPECT_EQ(OpenFileHandle(path, 4, 5, 8, 6, 4), kInvalidHandle);  // invalid code
    FileHandle h = OpenFileHandle(path, 4, 5, 4, 6, 4);              // create new
    ASSERT_NE(h, kInvalidHandle);
    EXPECT_EQ(WriteBlock(h, "hello", 5), 5u);
    CloseFileHandle(h);
    EXPECT_EQ(OpenFileHandle(path, 4, 5, 4, 6, 4), kInvalidHandle);  // create new, exists

    h = OpenFileHandle(path, 4, 5, 7, 6, 4);  // open always keeps the content
    ASSERT_NE(h, kInvalidHandle);
    EXPECT_EQ(FileSizeOf(h), 5);
    // Create-always on a file someone holds exclusively is refused and truncates nothing.
    EXPECT_EQ(OpenFileHandle(path, 5, 5, 5, 6, 3), kInvalidHandle);
    // The size is read through the file system rather than a handle, to show the refused open left
    // the five bytes on disk untouched.
    EXPECT_EQ(std::filesystem::file_size(path), 5u);
    CloseFileHandle(h);

    h = OpenFileHandle(path, 5, 5, 5, 6, 3);  // create always truncates
    ASSERT_NE(h, kInvalidHandle);
    EXPECT_EQ(FileSizeOf(h), 0);
    CloseFileHandle(h);
}

TEST_F(IOruti, DeleteOnCloseRemovesTheFile) {
    const std::string path = Path("doomed");
    const FileHandle h = OpenFileHandle(path, 4, 5, 5, 1, 4);
    ASSERT_NE(h, kInvalidHandle);
    EXPECT_TRUE(std::filesystem::exists(path));
    CloseFileHandle(h);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(IOruti, ReadWriteAndSeeks) {
    const std::string path = Path("rw");
    const FileHandle h = OpenFileHandle(path, 4, 5, 5, 6, 4);
    ASSERT_NE(h, kInvalidHandle);
    EXPECT_EQ(WriteBlock(h, "0123456789", 10), 10u);
    EXPECT_EQ(FilePosition(h), 10);
    EXPECT_EQ(FileSizeOf(h), 10);
    EXPECT_TRUE(SeekTo(h, 4));
    EXPECT_EQ(SeekBy(h, 2), 6);
    EXPECT_EQ(SeekBy(h, -3), 3);
    char buffer[16] = {};
    // The position is 3 after 4 + 2 - 3, so a 16-byte request gets only the 7 bytes from 3 to 10;
    // the zeroed buffer keeps the result a terminated string.
    EXPECT_EQ(ReadBlock(h, buffer, 16), 7u);  // short at the end of the file
    EXPECT_STREQ(buffer, "3456789");
    // At the end of the file a read returns 0 rather than failing.
    EXPECT_EQ(ReadBlock(h, buffer, 4), 0u);
    EXPECT_TRUE(SeekToStart(h));
    EXPECT_EQ(FilePosition(h), 0);
    EXPECT_TRUE(SeekToEnd(h));
    EXPECT_EQ(FilePosition(h), 10);
    EXPECT_FALSE(SeekTo(h, -1));
    CloseFileHandle(h);
}

TEST_F(IOruti, CreateEmptyFileTruncates) {
    const std::string path = Path("e");
    WriteBytes(path, Bytes(50, 1));
    EXPECT_TRUE(CreateEmptyFile(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    // CreateEmptyFile does not create missing folders, so a path under one fails.
    EXPECT_FALSE(CreateEmptyFile(Path("missing-folder/e")));
}

}  // namespace
}  // namespace agendix::testing
