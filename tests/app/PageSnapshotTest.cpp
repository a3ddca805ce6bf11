/*
 * Tests a store that keeps one page picture next to a small key file, and hands the picture back
 * only for the same page text at the same window size. The fixture gives each test process its own
 * empty folder under the system temp directory, named by process id, and removes it afterwards.
 * Snapshot() builds a PageSnapshot on that folder. The key's text form is checked on its own, as a
 * round trip plus a list of rejected texts. The fixture tests go through Keep, MatchingPicture and
 * Forget, and damage the files at PicturePath and KeyPath between calls.
 */
#include "core/app/PageSnapshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace agendix {
namespace {
namespace fs = std::filesystem;

class PageSnapshotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run in parallel from sharing one folder.
        // Calling remove_all first clears whatever an earlier run with the same id left behind.
        root_ = fs::temp_directory_path() / ("agendix-snapshot-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    PageSnapshot Snapshot() const { return PageSnapshot(root_.string() + "/"); }
    fs::path root_;
};

TEST(SnapshotKeyText, ReadsBackWhatItWritesAndNothingElse) {
    // The expected text below shows the format: a version line, the page and picture values as 16
    // lower-case hex digits each, and the size as width x height. Every line ends in a newline.
    const SnapshotKey key{0x0123456789abcdefull, 496, 338, 0xfedcba9876543210ull};
    const std::string text = EncodeSnapshotKey(key);
    EXPECT_EQ(
        text,
        "agendix-snapshot 1\npage 0123456789abcdef\nsize 496x338\npicture fedcba9876543210\n");
    EXPECT_EQ(DecodeSnapshotKey(text), key);
    // Each rejected text breaks one rule: empty input, another version number, a zero width, bytes
    // after the last newline, a page value shorter than 16 digits, or a missing picture line.
    for (const char* bad :
         {"", "agendix-snapshot 2\npage 0123456789abcdef\nsize 496x338\npicture fedcba9876543210\n",
          "agendix-snapshot 1\npage 0123456789abcdef\nsize 0x338\npicture fedcba9876543210\n",
          "agendix-snapshot 1\npage 0123456789abcdef\nsize 496x338\npicture fedcba9876543210\nmore",
          "agendix-snapshot 1\npage 123\nsize 496x338\npicture fedcba9876543210\n",
          "agendix-snapshot 1\npage 0123456789abcdef\nsize 496x338\n"})
        EXPECT_FALSE(DecodeSnapshotKey(bad).has_value()) << bad;
}

TEST_F(PageSnapshotTest, ThePictureIsGivenOnlyForTheSamePageAtTheSameSize) {
    const PageSnapshot snapshot = Snapshot();
    // Before Keep has stored a pair, nothing comes back.
    EXPECT_FALSE(snapshot.MatchingPicture("<html>12</html>", 496, 338)) << "nothing kept yet";
    ASSERT_TRUE(snapshot.Keep("<html>12</html>", 496, 338, "PNG-BYTES"));
    EXPECT_EQ(snapshot.MatchingPicture("<html>12</html>", 496, 338), "PNG-BYTES");
    // Each of these lookups differs from the kept call in exactly one thing, down to a single
    // trailing space. So the match covers the whole page text and both dimensions.
    EXPECT_FALSE(snapshot.MatchingPicture("<html>13</html>", 496, 338)) << "another day";
    EXPECT_FALSE(snapshot.MatchingPicture("<html>12</html> ", 496, 338)) << "one byte more";
    EXPECT_FALSE(snapshot.MatchingPicture("<html>12</html>", 497, 338)) << "another width";
    EXPECT_FALSE(snapshot.MatchingPicture("<html>12</html>", 496, 300)) << "another height";
}

TEST_F(PageSnapshotTest, AChangedOrMissingPictureOrKeyIsNeverTrusted) {
    const PageSnapshot snapshot = Snapshot();
    ASSERT_TRUE(snapshot.Keep("page", 10, 10, "PICTURE"));
    // The replacement has the same length and differs only in its last byte. It must still be
    // refused, so a check on the picture's size alone would not pass.
    std::ofstream(snapshot.PicturePath(), std::ios::binary) << "PICTURF";
    EXPECT_FALSE(snapshot.MatchingPicture("page", 10, 10)) << "the picture was changed";

    // Each block calls Keep again first, so every kind of damage starts from a matching pair.
    ASSERT_TRUE(snapshot.Keep("page", 10, 10, "PICTURE"));
    fs::remove(snapshot.PicturePath());
    EXPECT_FALSE(snapshot.MatchingPicture("page", 10, 10)) << "the picture is gone";

    ASSERT_TRUE(snapshot.Keep("page", 10, 10, "PICTURE"));
    // A key with a valid first line but unreadable fields is rejected as a whole.
    std::ofstream(snapshot.KeyPath(), std::ios::binary) << "agendix-snapshot 1\ngarbage\n";
    EXPECT_FALSE(snapshot.MatchingPicture("page", 10, 10)) << "a damaged key";

    ASSERT_TRUE(snapshot.Keep("page", 10, 10, "PICTURE"));
    // Forget must delete the picture file itself, not only stop the match.
    snapshot.Forget();
    EXPECT_FALSE(snapshot.MatchingPicture("page", 10, 10));
    EXPECT_FALSE(fs::exists(snapshot.PicturePath()));
}

TEST_F(PageSnapshotTest, KeepingANewPictureReplacesTheOldPair) {
    const PageSnapshot snapshot = Snapshot();
    ASSERT_TRUE(snapshot.Keep("monday", 10, 10, "OLD"));
    // Only one pair is held: keeping a second page at another size makes the first stop matching.
    ASSERT_TRUE(snapshot.Keep("tuesday", 20, 20, "NEW"));
    EXPECT_FALSE(snapshot.MatchingPicture("monday", 10, 10));
    EXPECT_EQ(snapshot.MatchingPicture("tuesday", 20, 20), "NEW");
    // Keep refuses a zero dimension or an empty picture by returning false.
    EXPECT_FALSE(snapshot.Keep("tuesday", 0, 20, "X")) << "no picture of an empty window";
    EXPECT_FALSE(snapshot.Keep("tuesday", 20, 20, "")) << "no empty picture";
}

}  // namespace
}  // namespace agendix
