/*
 * Reads just enough of iCalendar or vCard text for syncing, without parsing it. It unfolds content
 * lines, takes property names, undoes percent escapes in href segments and prints 64-bit values as
 * hex. It also compares two resources while ignoring line order and the DTSTAMP, PRODID and REV
 * lines.
 */
#include "core/sync/ResourceText.h"

#include <algorithm>
#include <cstdio>

#include "core/sync/SyncEngine.h"

namespace agendix {

namespace {

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// A line starting with a space or tab is glued onto the previous one minus that first character,
// so "SUMMARY:Hel" then " lo" gives "SUMMARY:Hello"; such a line with nothing before it stays a
// line of its own.
std::vector<std::string> UnfoldedContentLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty())
            lines.back() += line.substr(1);
        else if (!line.empty())
            lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string ContentLineName(const std::string& line) {
    // With neither ':' nor ';' the find gives npos and the whole line becomes the name.
    const std::size_t end = line.find_first_of(":;");
    return Upper(line.substr(0, end));
}

std::string Hex64Text(std::uint64_t value) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string PercentDecodedSegment(const std::string& segment) {
    std::string out;
    for (std::size_t k = 0; k < segment.size(); ++k) {
        // Both characters after '%' must be hex digits, else the '%' is copied as is: "%zz" and a
        // trailing "%4" stay, "%41" becomes "A".
        if (segment[k] == '%' && k + 2 < segment.size() && HexDigit(segment[k + 1]) >= 0 &&
            HexDigit(segment[k + 2]) >= 0) {
            out += static_cast<char>(HexDigit(segment[k + 1]) * 16 + HexDigit(segment[k + 2]));
            k += 2;
        } else {
            out += segment[k];
        }
    }
    return out;
}

// Equal when both hold the same lines after unfolding and dropping DTSTAMP, PRODID and REV;
// sorting removes line order, but case and spacing inside a line still count.
bool SameResourceContent(const std::string& a, const std::string& b) {
    auto normal = [](const std::string& text) {
        std::vector<std::string> lines;
        for (std::string& line : UnfoldedContentLines(text)) {
            const std::string name = ContentLineName(line);
            if (name == "DTSTAMP" || name == "PRODID" || name == "REV") continue;
            lines.push_back(std::move(line));
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    return normal(a) == normal(b);
}

}  // namespace agendix
