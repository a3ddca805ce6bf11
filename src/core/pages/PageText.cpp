/*
 * Implements the text type that template filling works on: MarkedText keeps an ordered list of
 * frozen spans over the inserted values, Find searches only the gaps between those spans, and
 * Replace and ApplyEdits splice values in while moving, trimming or dropping spans. ReplaceFirst,
 * ReplaceEvery and FindLinkEnd build on Find. ReplaceEvery collects every occurrence from the text
 * as it stands and then applies them in one ApplyEdits pass. The size-key readers turn digit runs
 * into pixel counts and report bad input through ThrowTemplateError, which names the template and
 * line.
 */
#include "core/pages/PageText.h"
#include "core/platform/AsciiCase.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

namespace agendix::html {
namespace {

// The caller guarantees that both pointers have n readable characters; case is folded through
// LowerAscii only.
bool EqualIgnoringCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// The first whole occurrence of needle in hay, or npos.
size_t FindIn(std::string_view hay, std::string_view needle, Match match) {
    if (match == Match::CaseSensitive) return hay.find(needle);
    // An empty needle matches at 0, as string_view::find does.
    const size_t n = needle.size();
    if (n == 0) return 0;
    if (hay.size() < n) return std::string::npos;
    // When the needle's first character has no case (lower == upper, for example "$"), memchr
    // jumps straight to the next candidate. Otherwise each position is tested against both cases
    // of that character.
    const char lower = LowerAscii(needle[0]), upper = UpperAscii(needle[0]);
    const size_t last = hay.size() - n;
    for (size_t i = 0; i <= last; ++i) {
        if (lower == upper) {
            // The length last - i + 1 keeps the hit at or before last, so the remaining n - 1
            // characters always fit in hay.
            const void* hit = std::memchr(hay.data() + i, lower, last - i + 1);
            if (!hit) return std::string::npos;
            i = static_cast<const char*>(hit) - hay.data();
        } else if (hay[i] != lower && hay[i] != upper) {
            continue;
        }
        // A failed comparison falls through to the loop's ++i, so the scan resumes one past the
        // candidate.
        if (EqualIgnoringCase(hay.data() + i + 1, needle.data() + 1, n - 1)) return i;
    }
    return std::string::npos;
}

// The value of a run of decimal digits as a pixel count.
int32_t PixelCount(std::string_view digits, const TemplatePlace& place, const char* key) {
    // Checking after every digit keeps value below INT32_MAX * 10 + 9, which long long holds.
    // "2147483648" passes nine digits and throws on the tenth.
    long long value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > INT32_MAX)
            ThrowTemplateError(place, std::string("the number of \"") + key + "\" (" +
                                          std::string(digits) + ") is too large for a size");
    }
    return static_cast<int32_t>(value);
}

}  // namespace

size_t MarkedText::FirstSpanEndingAtOrAfter(size_t pos) const {
    // Spans are ordered and never overlap, so their ends are ordered too.
    return static_cast<size_t>(
        std::partition_point(spans_.begin(), spans_.end(),
                             [pos](const FrozenSpan& span) { return span.end < pos; }) -
        spans_.begin());
}

// Example: in "ab" + frozen "XY" + "cd", Find("bc") searches only "ab" and "cd", so no match is
// formed across the value.
size_t MarkedText::Find(std::string_view name, Match match, size_t from) const {
    const std::string_view all(text_);
    auto searchGap = [&](size_t begin, size_t end) -> size_t {
        // A gap shorter than the name cannot hold it, and skipping it also avoids substr on an
        // empty or reversed range.
        if (end <= begin || end - begin < name.size()) return std::string::npos;
        const size_t hit = FindIn(all.substr(begin, end - begin), name, match);
        return hit == std::string::npos ? hit : begin + hit;
    };
    size_t start = from;
    for (size_t i = FirstSpanEndingAtOrAfter(from); i < spans_.size(); ++i) {
        const FrozenSpan& span = spans_[i];
        // A span that starts before from but reaches past it pushes the search start to its end.
        // Matches never begin inside frozen text.
        if (span.begin < start) {
            if (span.end > start) start = span.end;
            continue;
        }
        const size_t hit = searchGap(start, span.begin);
        if (hit != std::string::npos) return hit;
        start = span.end;
    }
    return searchGap(start, text_.size());
}

size_t MarkedText::FindChar(char c, size_t from) const {
    // Goes through Find so that a quote or other character inside an inserted value is never
    // returned.
    return Find(std::string_view(&c, 1), Match::CaseSensitive, from);
}

size_t MarkedText::FreeEnd(size_t pos) const {
    for (size_t i = FirstSpanEndingAtOrAfter(pos); i < spans_.size(); ++i) {
        const FrozenSpan& span = spans_[i];
        // Inside a frozen span, or at an empty span sitting exactly at pos, the free run has
        // length zero.
        if (span.begin <= pos && pos < span.end) return pos;
        if (span.begin >= pos) return span.begin;
    }
    return text_.size();
}

size_t MarkedText::Replace(size_t pos, size_t length, std::string_view value, int tag) {
    // Positions are in the old text. A span at or after end moves by value.size() - length.
    // Unsigned wraparound in shifted still gives the right result: replacing [3,5) with "xyz"
    // moves a span at [7,9) to [8,10).
    const size_t end = pos + length;
    const FrozenSpan inserted{pos, pos + value.size(), tag};
    auto shifted = [&](FrozenSpan span) {
        span.begin = span.begin - end + inserted.end;
        span.end = span.end - end + inserted.end;
        return span;
    };
    std::vector<FrozenSpan> spans;
    spans.reserve(spans_.size() + 2);
    bool placed = false;
    for (const FrozenSpan& span : spans_) {
        // Spans wholly before the replaced range stay as they are. An empty span at pos stays in
        // front of an insertion (length 0) but is dropped when characters are replaced.
        if (span.end <= pos && span.begin < pos) {
            spans.push_back(span);
        } else if (span.begin == span.end && span.begin == pos && length == 0) {
            spans.push_back(span);
        } else if (span.begin >= end && !(span.begin == end && span.end == end && length > 0)) {
            // The new span goes in just before the first span that follows it, which keeps the
            // list ordered.
            if (!placed) spans.push_back(inserted), placed = true;
            spans.push_back(shifted(span));
        } else {
            // Overlaps the replaced characters: keep what lies outside them.
            if (span.begin < pos) spans.push_back({span.begin, pos, span.tag});
            if (span.end > end) {
                if (!placed) spans.push_back(inserted), placed = true;
                spans.push_back(shifted({end, span.end, span.tag}));
            }
        }
    }
    if (!placed) spans.push_back(inserted);
    spans_ = std::move(spans);
    // The text changes only after the spans were computed against the old positions.
    text_.replace(pos, length, value);
    return inserted.end;
}

MarkedText MarkedText::Slice(size_t begin, size_t end) const {
    // Spans that cross the slice bounds are clipped to them and rebased so that the slice starts
    // at 0.
    MarkedText slice(text_.substr(begin, end - begin));
    for (size_t i = FirstSpanEndingAtOrAfter(begin); i < spans_.size(); ++i) {
        const FrozenSpan& span = spans_[i];
        if (span.begin > end) break;
        const size_t b = span.begin < begin ? begin : span.begin;
        const size_t e = span.end > end ? end : span.end;
        slice.spans_.push_back({b - begin, e - begin, span.tag});
    }
    return slice;
}

void MarkedText::ApplyEdits(const std::vector<TextEdit>& edits) {
    if (edits.empty()) return;
    // Edits must be in increasing order, must not overlap, and must give positions in the old
    // text.
    size_t newSize = text_.size();
    for (const TextEdit& edit : edits) newSize = newSize - edit.length + edit.value.size();
    std::string text;
    text.reserve(newSize);
    std::vector<FrozenSpan> spans;
    spans.reserve(spans_.size() + edits.size());

    // shift: how far the text between the last edit and the next one has moved.
    std::ptrdiff_t shift = 0;
    // moved turns an old position into a new one using the net growth of all earlier edits.
    auto moved = [&shift](size_t at) {
        return static_cast<size_t>(static_cast<std::ptrdiff_t>(at) + shift);
    };
    size_t copied = 0;  // the old text is copied up to here
    size_t next = 0;    // the next old span
    FrozenSpan current;
    bool haveCurrent = false;  // current: an old span, or what is left of it after an edit
    // current holds at most one pending old span; a span trimmed by an edit stays pending for the
    // next edit or for the tail.
    auto load = [&] {
        if (!haveCurrent && next < spans_.size()) {
            current = spans_[next++];
            haveCurrent = true;
        }
        return haveCurrent;
    };

    for (size_t k = 0; k < edits.size(); ++k) {
        const TextEdit& edit = edits[k];
        const size_t pos = edit.pos, end = edit.pos + edit.length;
        // The spans up to this edit, as Replace keeps them: what lies before it stays, what lies
        // inside it goes (empty spans at either end too), what runs on past it stays after it.
        while (load()) {
            if (current.begin < pos) {
                // The part before the edit is kept. If the span runs past the edit, its remainder
                // [end, old end) waits to be placed after the new value.
                spans.push_back({moved(current.begin), moved(current.end < pos ? current.end : pos),
                                 current.tag});
                if (current.end > end) {
                    current.begin = end;
                    break;
                }
                haveCurrent = false;
            } else if (current.begin > end || (current.begin == end && current.end > end)) {
                break;
            } else {
                if (current.end > end) {
                    current.begin = end;
                    break;
                }
                haveCurrent = false;
            }
        }
        // Copies the untouched old text between the previous edit and this one.
        text.append(text_, copied, pos - copied);
        text += edit.value;
        copied = end;
        // An empty value right before the next edit goes with it, as an empty span at the start
        // of a replaced range does.
        const bool dropped = edit.value.empty() && k + 1 < edits.size() && edits[k + 1].pos == end;
        if (!dropped) spans.push_back({moved(pos), moved(pos) + edit.value.size(), edit.tag});
        shift += static_cast<std::ptrdiff_t>(edit.value.size()) -
                 static_cast<std::ptrdiff_t>(edit.length);
    }
    // Spans after the last edit all move by the final shift.
    while (load()) {
        spans.push_back({moved(current.begin), moved(current.end), current.tag});
        haveCurrent = false;
    }
    text.append(text_, copied, std::string::npos);
    text_ = std::move(text);
    spans_ = std::move(spans);
}

void ThrowTemplateError(const TemplatePlace& place, const std::string& what) {
    std::string message = std::string("Template \"") + place.templateName + "\"";
    // A line of 0 (a template used as one text) leaves out the line part: Template "address.htm":
    // ....
    if (place.line > 0) message += ", line " + std::to_string(place.line);
    throw PageError(message + ": " + what);
}

bool ReplaceFirst(MarkedText& text, std::string_view name, Match match, std::string_view value,
                  int tag) {
    // Replace keeps any existing spans inside the name's range trimmed, though Find never returns
    // such a range.
    const size_t pos = text.Find(name, match);
    if (pos == std::string::npos) return false;
    text.Replace(pos, name.size(), value, tag);
    return true;
}

void ReplaceEvery(MarkedText& text, std::string_view name, Match match, std::string_view value,
                  int tag) {
    std::vector<TextEdit> edits;
    // The search resumes after each match, so matches never overlap: "aa" in "aaa" gives one edit,
    // as ApplyEdits requires.
    for (size_t pos = text.Find(name, match); pos != std::string::npos;
         pos = text.Find(name, match, pos + name.size()))
        edits.push_back({pos, name.size(), std::string(value), tag});
    text.ApplyEdits(edits);
}

LinkSpan FindLinkEnd(const MarkedText& text, size_t pos, size_t nameLength) {
    // The search starts after the name and skips quotes inside frozen values. Without a quote the
    // link runs to the end and hasQuote is false.
    const size_t quote = text.FindChar('"', pos + nameLength);
    if (quote == std::string::npos) return {pos, text.Size(), false};
    return {pos, quote, true};
}

void ReadLineSizeKeys(std::string_view line, PageSize& size, const TemplatePlace& place) {
    // Every line of every page passes here: look at the "=" signs only.
    bool hasWidth = false, hasHeight = false;
    // A "=" counts only when the four characters before it are "size" in any case and the fifth is
    // x or y. at < 5 leaves no room for that.
    for (size_t at = line.find('='); at != std::string_view::npos; at = line.find('=', at + 1)) {
        if (at < 5 || !EqualIgnoringCase(line.data() + at - 4, "size", 4)) continue;
        const char which = LowerAscii(line[at - 5]);
        hasWidth |= which == 'x';
        hasHeight |= which == 'y';
    }
    if (!hasWidth && !hasHeight) return;
    std::string digits;
    // All of the line's digits form one number: "<td xsize=120 height=3>" gives 1203. When both
    // keys are on one line, both fields get the same value.
    for (char c : line)
        if (DigitValue(c) >= 0) digits += c;
    if (digits.empty()) return;
    if (hasWidth) size.Width = PixelCount(digits, place, "xsize=");
    if (hasHeight) size.Height = PixelCount(digits, place, "ysize=");
}

void ReadTextSizeKeys(std::string_view text, PageSize& size, const TemplatePlace& place) {
    auto read = [&](const char* key, int32_t& field) {
        const size_t at = FindIn(text, key, Match::IgnoreCase);
        if (at == std::string::npos) return;
        // Non-digits between the key and the number are skipped, however many: "XSIZE= 640px"
        // gives 640. Only the first occurrence of each key is read.
        size_t begin = at + std::strlen(key);
        while (begin < text.size() && DigitValue(text[begin]) < 0) ++begin;
        size_t end = begin;
        while (end < text.size() && DigitValue(text[end]) >= 0) ++end;
        if (end == begin)
            ThrowTemplateError(place, std::string("\"") + key + "\" is followed by no number");
        field = PixelCount(text.substr(begin, end - begin), place, key);
    };
    read("xsize=", size.Width);
    read("ysize=", size.Height);
}

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        // Only the fragment's first line is quoted, which keeps the error message on one line.
        if (c == '\r' || c == '\n') break;
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace agendix::html
