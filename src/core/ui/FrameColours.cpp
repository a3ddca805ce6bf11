/*
 * Keeps a process-wide map from a skin's folder to its frame colours, and parses "#rrggbb" text
 * into a colour. Folder spellings are folded into one key, so different spellings of one folder
 * share an entry. A folder that was never set gives the default FrameColours.
 */
#include "core/ui/FrameColours.h"

#include <filesystem>
#include <map>
#include <system_error>

namespace agendix {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One key for the spellings of a folder ("a/current/", "a/./current").
std::string FolderKey(const std::string& folder) {
    std::error_code ec;
    // When weakly_canonical fails, the folder as given is normalised instead; "a/./current/"
    // becomes "a/current/" and then "a/current" once trailing slashes go.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
    std::string key = (ec ? std::filesystem::path(folder) : canonical).lexically_normal().string();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

std::map<std::string, FrameColours>& Registry() {
    static std::map<std::string, FrameColours> colours;
    return colours;
}

}  // namespace

bool ParseFrameColour(const std::string& text, Rgb& colour) {
    if (text.size() != 7 || text[0] != '#') return false;
    int value[6];
    for (int i = 0; i < 6; ++i)
        if ((value[i] = HexDigit(text[i + 1])) < 0) return false;
    // The colour is written only after all six digits pass; "#1A2b3C" gives 1·16+10=26,
    // 2·16+11=43, 3·16+12=60.
    colour = {static_cast<unsigned char>(value[0] * 16 + value[1]),
              static_cast<unsigned char>(value[2] * 16 + value[3]),
              static_cast<unsigned char>(value[4] * 16 + value[5])};
    return true;
}

void SetSkinFrameColours(const std::string& folder, const FrameColours& colours) {
    Registry()[FolderKey(folder)] = colours;
}

FrameColours SkinFrameColours(const std::string& folder) {
    const auto found = Registry().find(FolderKey(folder));
    return found == Registry().end() ? FrameColours{} : found->second;
}

}  // namespace agendix
