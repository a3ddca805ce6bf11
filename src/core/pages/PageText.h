#pragma once
// Placeholder matching shared by the generators. A text being filled keeps the places where
// values were inserted as frozen spans: later searches look only at the template's own
// characters, so a value (an event title, a contact name, a note) is never searched again, and
// the text on both sides of a consumed placeholder is never joined into a new one.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pages/TemplateSet.h"

namespace agendix::html {

enum class Match { CaseSensitive, IgnoreCase };

struct FrozenSpan {
    size_t begin = 0;
    size_t end = 0;  // begin == end: a consumed placeholder whose value was empty
    int tag = 0;
};

// One replacement of a batch: [pos, pos + length) becomes the frozen value.
struct TextEdit {
    size_t pos = 0;
    size_t length = 0;  // at least 1
    std::string value;
    int tag = 0;
};

class MarkedText {
  public:
    MarkedText() = default;
    explicit MarkedText(std::string text) : text_(std::move(text)) {}

    const std::string& Text() const { return text_; }
    std::string TakeText() { return std::move(text_); }
    const std::vector<FrozenSpan>& Spans() const { return spans_; }
    size_t Size() const { return text_.size(); }

    // The first occurrence of name at or after from that lies wholly in template characters.
    size_t Find(std::string_view name, Match match, size_t from = 0) const;
    // The first template character c at or after from; npos when none.
    size_t FindChar(char c, size_t from) const;
    // Where the run of template characters that holds pos ends (pos itself when pos is frozen).
    size_t FreeEnd(size_t pos) const;
    // Replaces [pos, pos + length) by a frozen value; returns the position right after it.
    size_t Replace(size_t pos, size_t length, std::string_view value, int tag = 0);
    // Makes the replacements of edits, in order and not overlapping, all at once: the same text
    // and spans as Replace called for each in turn (positions moved by the ones before), in one
    // pass over the text. Replacing one occurrence after another would copy the whole text each
    // time, which a template with thousands of placeholders on a line turns into minutes.
    void ApplyEdits(const std::vector<TextEdit>& edits);
    // A copy of [begin, end) with its frozen spans.
    MarkedText Slice(size_t begin, size_t end) const;
    // Appends template characters.
    void Append(std::string_view text) { text_.append(text); }

  private:
    // The index of the first span that ends at or after pos (spans.size() when none does).
    size_t FirstSpanEndingAtOrAfter(size_t pos) const;

    std::string text_;
    std::vector<FrozenSpan> spans_;  // ordered, never overlapping
};

// Names the template and line in every error of a generator.
struct TemplatePlace {
    const char* templateName;
    size_t line;  // 1-based; 0 for a template used as one text
};

[[noreturn]] void ThrowTemplateError(const TemplatePlace& place, const std::string& what);

// Replaces each occurrence of name (or only the first): the occurrence consumes the name and up
// to extra following characters (fewer when the line or the template characters end first);
// valueOf(after) gets those following characters and returns the value.
template <class ValueOf>
void Substitute(MarkedText& text, std::string_view name, Match match, size_t extra,
                ValueOf&& valueOf, bool firstOnly = false, int tag = 0) {
    // Values are never searched: the occurrences can all be found in the text as it stands.
    std::vector<TextEdit> edits;
    size_t from = 0;
    for (;;) {
        const size_t pos = text.Find(name, match, from);
        if (pos == std::string::npos) break;
        const size_t nameEnd = pos + name.size();
        const size_t available = text.FreeEnd(nameEnd) - nameEnd;
        const size_t taken = extra < available ? extra : available;
        edits.push_back({pos, name.size() + taken,
                         valueOf(std::string_view(text.Text()).substr(nameEnd, taken)), tag});
        from = nameEnd + taken;
        if (firstOnly) break;
    }
    text.ApplyEdits(edits);
}

// Replaces the first occurrence of name by a fixed value; false when there is none.
bool ReplaceFirst(MarkedText& text, std::string_view name, Match match, std::string_view value,
                  int tag = 0);
// Replaces every occurrence of name by a fixed value.
void ReplaceEvery(MarkedText& text, std::string_view name, Match match, std::string_view value,
                  int tag = 0);

// A link text: from the placeholder at pos to the first template double quote after its name
// (exclusive), or to the end of the text.
struct LinkSpan {
    size_t begin = 0;
    size_t end = 0;  // the closing quote's position, or the text's size
    bool hasQuote = false;
};
LinkSpan FindLinkEnd(const MarkedText& text, size_t pos, size_t nameLength);

// Page-size keys of one template line (month, year, week and day pages): a line holding
// "xsize=" sets Width to the number made of all the line's digits, when it has any; likewise
// "ysize=" and Height.
void ReadLineSizeKeys(std::string_view line, PageSize& size, const TemplatePlace& place);
// Page-size keys of a whole template text (address book page): the first run of digits after
// the key; a missing key leaves the field as it was.
void ReadTextSizeKeys(std::string_view text, PageSize& size, const TemplatePlace& place);

// The decimal text of a number.
inline std::string Decimal(long long n) {
    return std::to_string(n);
}

// A digit character's value, or -1.
inline int DigitValue(char c) {
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

// Quotes a template fragment for an error message.
std::string Quoted(std::string_view text);

}  // namespace agendix::html
