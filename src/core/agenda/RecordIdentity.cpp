/*
 * Writes a map of record identities as a line-based text that opens with the version line, and
 * parses that text back; EscapeIdentityValue and UnescapeIdentityValue keep each single value on
 * one line. A kept text whose every line ends in "\n" and that holds no CR is written as "kept"
 * plus space-led lines, and any other goes escaped onto one "kept-raw" line. Reading builds a
 * fresh map and hands it over only after the whole text parsed, so a failure leaves the caller's
 * map untouched.
 */
#include "core/agenda/RecordIdentity.h"

namespace agendix {

namespace {

constexpr std::string_view kVersionLine = "AGENDIX-IDS 1";

// Gives the value of one hex digit in either case, or -1 so callers can reject a non-digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string EscapeIdentityValue(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

bool UnescapeIdentityValue(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '\\') {
            out += text[k];
            continue;
        }
        // A backslash as the last byte has nothing to escape, so the text is rejected.
        if (++k == text.size()) return false;
        if (text[k] == '\\') {
            out += '\\';
        } else if (text[k] == 'n') {
            out += '\n';
        } else if (text[k] == 'r') {
            out += '\r';
        } else if (text[k] == 'x' && k + 2 < text.size() && HexValue(text[k + 1]) >= 0 &&
                   HexValue(text[k + 2]) >= 0) {
            // E.g. "\x1F" gives 1*16+15 = 31, and k then skips the two digits.
            out += static_cast<char>(HexValue(text[k + 1]) * 16 + HexValue(text[k + 2]));
            k += 2;
        } else {
            return false;
        }
    }
    return true;
}

std::string WriteRecordIdentities(const RecordIdentities& identities) {
    std::string out(kVersionLine);
    out += '\n';
    for (const auto& [id, identity] : identities) {
        out += "record " + EscapeIdentityValue(id) + "\n";
        out += "uid " + EscapeIdentityValue(identity.uid) + "\n";
        for (const std::string& kept : identity.kept) {
            // Lines of their own go in as they are: the kept texts escape their values already.
            const bool plainLines =
                kept.empty() || (kept.back() == '\n' && kept.find('\r') == std::string::npos);
            // An empty kept text counts as plain and is written as a bare "kept" line, which reads
            // back as an empty entry.
            if (!plainLines) {
                out += "kept-raw " + EscapeIdentityValue(kept) + "\n";
                continue;
            }
            out += "kept\n";
            std::size_t at = 0;
            while (at < kept.size()) {
                // end is never npos here because a plain text ends in "\n", and the append takes
                // each line together with its "\n".
                const std::size_t end = kept.find('\n', at);
                out += ' ';
                out.append(kept, at, end + 1 - at);
                at = end + 1;
            }
        }
    }
    return out;
}

std::string ReadRecordIdentities(std::string_view text, RecordIdentities& identities) {
    RecordIdentities read;
    RecordIdentity* current = nullptr;
    std::string* kept = nullptr;
    std::size_t at = 0;
    int lineNumber = 0;
    std::string value;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        // The first line must match the version line exactly, and any other text there is refused.
        if (lineNumber == 1) {
            if (line != kVersionLine) return where + "not an identity text of this version";
            continue;
        }
        // A space-led line continues the open "kept" entry. After "record" or "kept-raw" no entry
        // is open, so such a line falls to "unexpected line".
        if (line.starts_with(' ') && kept) {
            kept->append(line.substr(1));
            *kept += '\n';
        } else if (line.starts_with("record ")) {
            if (!UnescapeIdentityValue(line.substr(7), value) || value.empty())
                return where + "bad record";
            current = &read[value];
            // read[value] creates the entry if needed, and a non-empty uid means this record was
            // already filled in earlier.
            if (!current->uid.empty()) return where + "the record is given twice";
            kept = nullptr;
        } else if (line.starts_with("uid ") && current && current->uid.empty()) {
            // This branch is taken only while the record has no uid, so a second uid line ends as
            // an unexpected line.
            if (!UnescapeIdentityValue(line.substr(4), current->uid) || current->uid.empty())
                return where + "bad UID";
        } else if (line == "kept" && current && !current->uid.empty()) {
            kept = &current->kept.emplace_back();
        } else if (line.starts_with("kept-raw ") && current && !current->uid.empty()) {
            kept = nullptr;
            if (!UnescapeIdentityValue(line.substr(9), current->kept.emplace_back()))
                return where + "bad escape";
        } else {
            return where + "unexpected line";
        }
    }
    if (lineNumber == 0) return "empty";
    for (const auto& [id, identity] : read)
        if (identity.uid.empty()) return "the record " + id + " has no UID";
    identities = std::move(read);
    return {};
}

}  // namespace agendix
