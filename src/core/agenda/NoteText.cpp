/*
 * Converts between memo text, with "\n" between lines, and a stored form where every line ends in
 * CR LF. It also cuts a memo so its stored form fits a byte budget, and each function first folds
 * CR LF and lone CR into "\n" through UnifyLineEnds.
 */
#include "core/agenda/NoteText.h"

namespace agendix {

namespace {

// "\r\n" and a lone "\r" both end a line.
std::string UnifyLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r') {
            out += '\n';
            // Skips the LF of a CR LF pair, so the pair yields one "\n" and not two.
            if (at + 1 < text.size() && text[at + 1] == '\n') ++at;
        } else {
            out += text[at];
        }
    }
    return out;
}

}  // namespace

std::string NoteToStoredText(std::string_view memo) {
    if (memo.empty()) return {};
    std::string stored;
    for (char c : UnifyLineEnds(memo)) {
        if (c == '\n')
            stored += "\r\n";
        else
            stored += c;
    }
    return stored + "\r\n";
}

std::string StoredTextToNote(std::string_view stored) {
    std::string memo = UnifyLineEnds(stored);
    if (!memo.empty() && memo.back() == '\n') memo.pop_back();
    return memo;
}

std::string LimitNoteText(std::string_view memo, std::size_t maxBytes) {
    const std::string text = UnifyLineEnds(memo);
    if (text.empty()) return text;
    // The stored text is the memo with each "\n" doubled plus the final CR LF.
    std::size_t used = 2;
    std::size_t keep = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = at + 1;
        // Steps over UTF-8 continuation bytes (10xxxxxx), so the cut always falls between
        // characters.
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        // E.g. "ab\nc" with maxBytes 7: used goes 2, 3, 4, 6, 7, so all of it is kept, matching
        // the 7 bytes of "ab\r\nc\r\n".
        const std::size_t cost = text[at] == '\n' ? 2 : next - at;
        if (used + cost > maxBytes) break;
        used += cost;
        keep = next;
        at = next;
    }
    return text.substr(0, keep);
}

}  // namespace agendix
