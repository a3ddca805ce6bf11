#include "core/ui/ByteLimit.h"

#include <algorithm>
#include <string>

namespace agendix {

namespace {

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of the character that starts at text[at].
std::size_t CharLength(std::string_view text, std::size_t at) {
    std::size_t next = at + 1;
    while (next < text.size() && IsContinuation(text[next])) ++next;
    return next - at;
}

}  // namespace

std::size_t StoredBytes(std::string_view text, StoredForm form) {
    if (form == StoredForm::Plain || text.empty()) return text.size();
    // CR LF, a lone LF and a lone CR each end a line and are stored as CR LF; the last line is
    // ended too.
    std::size_t bytes = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
        bytes += (text[at] == '\r' || text[at] == '\n') ? 2 : 1;
    }
    return bytes + 2;
}

std::string_view FittingInsertion(std::string_view head, std::string_view inserted,
                                  std::string_view tail, std::size_t maxBytes, StoredForm form) {
    std::string rest;
    rest.reserve(head.size() + tail.size());
    rest.append(head).append(tail);
    std::size_t used = StoredBytes(rest, form);
    // A memo that was empty gets the line end of its last line with its first character.
    if (form == StoredForm::Lines && rest.empty()) used = 2;
    if (used > maxBytes) return inserted.substr(0, 0);
    std::size_t kept = 0;
    while (kept < inserted.size()) {
        std::size_t length = CharLength(inserted, kept);
        std::size_t cost = length;
        if (form == StoredForm::Lines && (inserted[kept] == '\r' || inserted[kept] == '\n')) {
            // A line end across the joins counts twice here: never more than it takes.
            if (inserted[kept] == '\r' && kept + 1 < inserted.size() && inserted[kept + 1] == '\n')
                length = 2;
            cost = 2;
        }
        if (used + cost > maxBytes) break;
        used += cost;
        kept += length;
    }
    return inserted.substr(0, kept);
}

LimitedEdit LimitEdit(std::string_view before, std::string_view after, std::size_t maxBytes,
                      StoredForm form) {
    std::size_t head = 0;
    const std::size_t shorter = std::min(before.size(), after.size());
    while (head < shorter && before[head] == after[head]) ++head;
    // Both texts go on with a character of its own at head: step back to its first byte.
    while (head > 0 && ((head < after.size() && IsContinuation(after[head])) ||
                        (head < before.size() && IsContinuation(before[head]))))
        --head;
    std::size_t tail = 0;
    while (tail < shorter - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    while (tail > 0 && ((IsContinuation(after[after.size() - tail])) ||
                        IsContinuation(before[before.size() - tail])))
        --tail;
    const std::string_view inserted = after.substr(head, after.size() - tail - head);
    if (StoredBytes(after, form) <= maxBytes)
        return {std::string(after), head + inserted.size(), false};
    const std::string_view kept = FittingInsertion(
        before.substr(0, head), inserted, before.substr(before.size() - tail), maxBytes, form);
    std::string text;
    text.append(before.substr(0, head)).append(kept).append(before.substr(before.size() - tail));
    return {std::move(text), head + kept.size(), kept.size() < inserted.size()};
}

}  // namespace agendix
