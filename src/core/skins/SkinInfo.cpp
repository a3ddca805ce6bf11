/*
 * Turns the text of a skin's "_skin.ini" entry into a SkinInfo and formats its fields for display.
 * ParseSkinInfo splits the text into lines and orders them so that the last line of each key wins.
 * It then sends each "KKK=value" line, by its numeric key, to small readers for integers, versions
 * and dates, which reject text they cannot read rather than guess. LanguageName, SkinLanguageText
 * and FormatSkinVersion turn language codes and versions into the text the skin list shows.
 */
#include "core/skins/SkinInfo.h"
#include "core/platform/AsciiCase.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "core/pages/TemplateSet.h"
#include "core/text/Translate.h"

namespace agendix {
namespace {

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    // Characters are compared after ASCII lower-casing and as unsigned bytes, so bytes above 127
    // sort after all ASCII.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(LowerAscii(x)) <
               static_cast<unsigned char>(LowerAscii(y));
    });
}

bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<int32_t> ReadInteger(std::string_view s) {
    std::string_view digits = s;
    // The sign is skipped only for the all-digits test. A "+" is then dropped because from_chars
    // does not accept it, while a "-" stays for from_chars to read. Examples: "+42" gives 42 and
    // "-7" gives -7, while "4x" and "99999999999" (outside int32) give nothing.
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (!AllDigits(digits)) return std::nullopt;
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    int32_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// The value holds the version without its point: "125" is 1.25, "2" is 2.0.
float ReadVersion(std::string_view s) {
    if (!AllDigits(s)) return 0.0f;
    // Traced: "125" becomes "1.25", "2" becomes "2." and then "2.0", and "0125" becomes "0.125";
    // an empty or non-digit text reads as 0.0.
    std::string withPoint(s.substr(0, 1));
    withPoint += '.';
    withPoint += s.substr(1);
    if (withPoint.size() == 2) withPoint += '0';
    float value = 0.0f;
    auto [end, ec] = std::from_chars(withPoint.data(), withPoint.data() + withPoint.size(), value);
    if (ec != std::errc() || end != withPoint.data() + withPoint.size()) return 0.0f;
    return value;
}

// Day, month and year with one separator between them, as short dates are written.
std::optional<DateTime> ReadDate(std::string_view s) {
    int parts[3] = {};
    size_t pos = 0;
    char separator = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t begin = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - begin < 4) ++pos;
        if (pos == begin) return std::nullopt;
        parts[i] = std::stoi(std::string(s.substr(begin, pos - begin)));
        if (i == 2) break;
        if (pos >= s.size()) return std::nullopt;
        // The first separator fixes the one every later separator must match. A space or a digit
        // is refused, so "1/2-2024" and "1 2 2024" both fail.
        if (separator == 0) separator = s[pos];
        if (s[pos] != separator || separator == ' ' || (separator >= '0' && separator <= '9'))
            return std::nullopt;
        ++pos;
    }
    if (pos != s.size()) return std::nullopt;
    int year = parts[2];
    // The distance from the last separator is the number of year digits, and two or fewer use a
    // window. For example "3/7/98" gives 1998 and "3/7/24" gives 2024, while the four-digit year
    // in "3/7/0024" is not windowed.
    if (pos - s.rfind(separator) - 1 <= 2) year += year < 50 ? 2000 : 1900;
    if (!IsValidDate(year, parts[1], parts[0])) return std::nullopt;
    // The parts are read as day, month and year in that order, so "3/7/98" is the third of July.
    return EncodeDate(year, parts[1], parts[0]);
}

}  // namespace

SkinInfo ParseSkinInfo(const std::string& text) {
    // Example: "001=Zed" and "001=alpha" sort as alpha then Zed, so SkinName ends as "Zed"
    // whatever their order in the text.
    LineList lines = SplitLines(text);
    // Only the order among lines of one key matters: the last one wins.
    std::stable_sort(lines.begin(), lines.end(), LessIgnoringCase);

    SkinInfo info;
    for (const std::string& line : lines) {
        // A usable line needs three key digits, one more character and at least one value
        // character, so "001=" alone is skipped.
        if (line.size() <= 4) continue;
        const std::string_view keyText(line.data(), 3);
        if (!AllDigits(keyText)) continue;
        // Example: "012=#ff0000" gives key 12, so the colour goes to CaptionBlink.
        const int key = (keyText[0] - '0') * 100 + (keyText[1] - '0') * 10 + (keyText[2] - '0');
        const std::string_view value = std::string_view(line).substr(4);
        // An unreadable integer or date keeps the earlier value, an unreadable version becomes
        // 0.0, and text fields take the value as it stands.
        switch (key) {
            case 0:
                if (auto id = ReadInteger(value)) info.SkinId = *id;
                break;
            case 1:
                info.SkinName = value;
                break;
            case 2:
                info.Author = value;
                break;
            case 3:
                info.MinVersion = ReadVersion(value);
                break;
            case 4:
                info.MaxVersion = ReadVersion(value);
                break;
            case 5:
                info.EMail = value;
                break;
            case 6:
                info.Website = value;
                break;
            case 7:
                if (auto date = ReadDate(value)) info.SkinDate = *date;
                break;
            case 8:
                info.Languages = value;
                break;
            case 9:
                info.Version9 = ReadVersion(value);
                break;
            case 10:
                ParseFrameColour(std::string(value), info.Colours.CaptionActive);
                break;
            case 11:
                ParseFrameColour(std::string(value), info.Colours.CaptionInactive);
                break;
            case 12:
                ParseFrameColour(std::string(value), info.Colours.CaptionBlink);
                break;
            case 13:
                ParseFrameColour(std::string(value), info.Colours.Status);
                break;
            case 14:
                ParseFrameColour(std::string(value), info.Colours.Message);
                break;
            default:
                break;  // later additions to the format
        }
    }
    return info;
}

bool LanguageName(int code, std::string& name) {
    struct Language {
        int code;
        const char* name;
    };
    static constexpr Language kLanguages[] = {
        {0, TrNoop("All")},        {2, TrNoop("Belarusian")},  {3, TrNoop("Catalan")},
        {4, TrNoop("Chinese")},    {5, TrNoop("Czech")},       {6, TrNoop("Danish")},
        {7, TrNoop("German")},     {8, TrNoop("Greek")},       {9, TrNoop("English")},
        {10, TrNoop("Spanish")},   {11, TrNoop("Finnish")},    {13, TrNoop("Hebrew")},
        {14, TrNoop("Hungarian")}, {15, TrNoop("Icelandic")},  {16, TrNoop("Italian")},
        {17, TrNoop("Japanese")},  {18, TrNoop("Korean")},     {19, TrNoop("Dutch")},
        {20, TrNoop("Norwegian")}, {21, TrNoop("Polish")},     {22, TrNoop("Portuguese")},
        {24, TrNoop("Romanian")},  {25, TrNoop("Russian")},    {26, TrNoop("Serbo-Croatian")},
        {27, TrNoop("Slovak")},    {28, TrNoop("Albanian")},   {29, TrNoop("Swedish")},
        {30, TrNoop("Thai")},      {31, TrNoop("Turkish")},    {33, TrNoop("Indonesian")},
        {34, TrNoop("Ukrainian")}, {35, TrNoop("Basque")},     {36, TrNoop("Slovenian")},
        {37, TrNoop("Estonian")},  {38, TrNoop("Latvian")},    {39, TrNoop("Lithuanian")},
        {41, TrNoop("Persian")},   {42, TrNoop("Vietnamese")}, {45, TrNoop("Arabic")},
        {54, TrNoop("Afrikaans")}, {56, TrNoop("Faroese")},
    };
    // The search is linear. A code without an entry returns false, and a name is translated only
    // when its code is found.
    for (const Language& language : kLanguages) {
        if (language.code == code) {
            name = Tr(language.name);
            return true;
        }
    }
    return false;
}

std::string SkinLanguageText(const std::string& languages) {
    // Only the text before the first comma counts, and with no comma the whole field is used.
    // Example: "9,7" shows the name for 9, "99" shows "99", and "" or "x" shows nothing.
    const std::string first = languages.substr(0, languages.find(','));
    const std::optional<int32_t> code = ReadInteger(first);
    if (!code) return "";
    std::string name = std::to_string(*code);
    LanguageName(*code, name);
    return name;
}

std::string FormatSkinVersion(float version) {
    // By hand, so that the locale's decimal separator never changes the text.
    const long long hundredths = std::llround(static_cast<double>(version) * 100.0);
    const long long whole = std::llabs(hundredths);
    char text[64];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", hundredths < 0 ? "-" : "", whole / 100,
                  whole % 100);
    return text;
}

}  // namespace agendix
