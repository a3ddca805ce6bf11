#pragma once
// The description a skin package carries in its "_skin.ini" entry, and the program version that
// skins are compared with.
#include <cstdint>
#include <string>

#include "core/platform/DateTime.h"
#include "core/ui/FrameColours.h"

namespace agendix {

struct SkinInfo {
    int32_t SkinId = 0;       // 000
    std::string SkinName;     // 001
    std::string Author;       // 002
    float MinVersion = 0.0f;  // 003: lowest program version the skin needs
    float MaxVersion = 0.0f;  // 004: shown only
    std::string EMail;        // 005
    std::string Website;      // 006
    DateTime SkinDate = 0;    // 007: read, shown nowhere
    std::string Languages;    // 008: codes separated by ","
    float Version9 = 0.0f;    // 009: read, used nowhere
    FrameColours Colours;     // 010 to 014, "#rrggbb": the frame's text colours
};

// The program's version as skins see it.
inline constexpr float ProgramVersion = 1.0f;

// Fills a description from the text of a "_skin.ini" entry (an empty text gives a cleared one).
// Lines are "KKK=value"; of several lines with one key the one sorting last (case-insensitively)
// counts. A malformed line (a key that is not three digits, an unreadable number, date or colour)
// is skipped; a version that is not all digits reads as 0.0. Never throws.
SkinInfo ParseSkinInfo(const std::string& text);

// True when a skin of this description may be used by this program.
inline bool SkinFitsProgram(const SkinInfo& info) {
    return !(info.MinVersion > ProgramVersion);
}

// Sets name to the English name of a language code and returns true; for a code without a name
// returns false and leaves name as it was.
bool LanguageName(int code, std::string& name);

// What the skin list shows for the languages: the name of the first code; the code itself when it
// has no name; empty when the field does not start with a number.
std::string SkinLanguageText(const std::string& languages);

// A version with exactly two decimals ("1.00").
std::string FormatSkinVersion(float version);

}  // namespace agendix
