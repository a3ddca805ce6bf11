/*
 * Stores and checks the start-up picture as two files in the program's "current/" folder: the
 * picture, and a short text key that ties it to the page's Fnv1a hash, the window size and the
 * picture's own hash. MatchingPicture returns the picture only after the key decodes in its single
 * accepted spelling, matches the new page and size, and the picture still hashes to the key's
 * value. Keep writes the picture before the key.
 */
#include "core/app/PageSnapshot.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "core/util/Fnv1a.h"

namespace agendix {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kKeyMagic = "agendix-snapshot 1";
// A picture larger than any screen's worth of pixels is not ours.
constexpr std::uintmax_t kMaxPictureBytes = 64u << 20;

// The size is checked before the file is opened, so an oversized file is never loaded; false also
// when the size cannot be read or reading fails.
bool ReadWhole(const std::string& path, std::string& out, std::uintmax_t limit) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > limit) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The bytes go to path + ".new", which is then renamed over path, so a write that fails partway
// damages only the temporary file; a temporary file that cannot be renamed is removed.
bool WriteReplacing(const std::string& path, std::string_view bytes) {
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

}  // namespace

// Hashes are written as 16 lowercase hex digits padded with zeros: a page hash of 0x1a gives "page
// 000000000000001a".
std::string EncodeSnapshotKey(const SnapshotKey& key) {
    char text[160];
    std::snprintf(
        text, sizeof text, "%s\npage %016" PRIx64 "\nsize %dx%d\npicture %016" PRIx64 "\n",
        std::string(kKeyMagic).c_str(), key.pageHash, key.width, key.height, key.pictureHash);
    return text;
}

std::optional<SnapshotKey> DecodeSnapshotKey(std::string_view text) {
    SnapshotKey key;
    char magic[32] = {};
    int used = 0;
    const std::string copy(text);
    // %n stores how many characters were read and is not counted in sscanf's result, hence 5.
    if (std::sscanf(copy.c_str(),
                    "%31[^\n]\npage %16" SCNx64 "\nsize %dx%d\npicture %16" SCNx64 "\n%n", magic,
                    &key.pageHash, &key.width, &key.height, &key.pictureHash, &used) != 5)
        return std::nullopt;
    // The text must be read to its very end, so anything after the last newline rejects the key.
    if (kKeyMagic != magic || static_cast<std::size_t>(used) != copy.size()) return std::nullopt;
    if (key.width <= 0 || key.height <= 0) return std::nullopt;
    // sscanf also accepts spellings such as uppercase hex or "size 0800x600"; these re-encode to
    // different text and are refused.
    if (EncodeSnapshotKey(key) != copy) return std::nullopt;  // one spelling only
    return key;
}

PageSnapshot::PageSnapshot(std::string appDir) : dir_(std::move(appDir) + "current/") {}

std::string PageSnapshot::PicturePath() const {
    return dir_ + "snapshot.png";
}
std::string PageSnapshot::KeyPath() const {
    return dir_ + "snapshot.key";
}

std::optional<std::string> PageSnapshot::MatchingPicture(std::string_view pageBytes, int width,
                                                         int height) const {
    std::string keyText;
    // The small key is read first; the picture, up to 64 MiB, is read only when the key fits the
    // page and size.
    if (!ReadWhole(KeyPath(), keyText, 4096)) return std::nullopt;
    const std::optional<SnapshotKey> key = DecodeSnapshotKey(keyText);
    if (!key || key->pageHash != Fnv1a(pageBytes) || key->width != width || key->height != height)
        return std::nullopt;
    std::string picture;
    if (!ReadWhole(PicturePath(), picture, kMaxPictureBytes)) return std::nullopt;
    if (Fnv1a(picture) != key->pictureHash) return std::nullopt;
    return picture;
}

bool PageSnapshot::Keep(std::string_view pageBytes, int width, int height,
                        std::string_view picture) const {
    // Refuses what MatchingPicture could never return: an empty or oversized picture, or a zero or
    // negative size.
    if (width <= 0 || height <= 0 || picture.empty() || picture.size() > kMaxPictureBytes)
        return false;
    std::error_code ec;
    fs::create_directories(dir_, ec);
    // The old key goes first: from here until the new key is written no picture is trusted.
    fs::remove(KeyPath(), ec);
    if (!WriteReplacing(PicturePath(), picture)) return false;
    const SnapshotKey key{Fnv1a(pageBytes), width, height, Fnv1a(picture)};
    return WriteReplacing(KeyPath(), EncodeSnapshotKey(key));
}

void PageSnapshot::Forget() const {
    std::error_code ec;
    // The key goes first, so a Forget that stops halfway leaves at most a picture without a key,
    // which is never returned.
    fs::remove(KeyPath(), ec);
    fs::remove(PicturePath(), ec);
}

}  // namespace agendix
