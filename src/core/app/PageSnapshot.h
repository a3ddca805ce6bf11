#pragma once
// The picture of the last page shown, kept so that the next start can draw it at once while the
// web engine starts. It is drawn only when the new first page is byte for byte the page it shows,
// at the same size: a changed day, change of data or skin shows nothing stale.
//
//   current/snapshot.png   the picture
//   current/snapshot.key   "agendix-snapshot 1", the page's hash, the size, the picture's hash
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace agendix {

struct SnapshotKey {
    std::uint64_t pageHash = 0;
    int width = 0;
    int height = 0;
    std::uint64_t pictureHash = 0;
    friend bool operator==(const SnapshotKey&, const SnapshotKey&) = default;
};

std::string EncodeSnapshotKey(const SnapshotKey& key);
// Empty for anything but a well-formed key of this version.
std::optional<SnapshotKey> DecodeSnapshotKey(std::string_view text);

class PageSnapshot {
  public:
    // appDir ends in "/".
    explicit PageSnapshot(std::string appDir);

    std::string PicturePath() const;
    std::string KeyPath() const;

    // The picture's bytes when the kept picture shows exactly pageBytes at width x height and is
    // itself unchanged; empty otherwise (and always when nothing is kept).
    std::optional<std::string> MatchingPicture(std::string_view pageBytes, int width,
                                               int height) const;

    // Keeps picture as the image of pageBytes at width x height, replacing the old pair; the key
    // is written last, so a crash in between leaves no key that vouches for the wrong picture.
    bool Keep(std::string_view pageBytes, int width, int height, std::string_view picture) const;

    // Drops the kept picture (for example when the page it shows can no longer be trusted).
    void Forget() const;

  private:
    std::string dir_;
};

}  // namespace agendix
