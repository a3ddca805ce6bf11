#pragma once
// The line grammar that iCalendar (RFC 5545) and vCard (RFC 2426, 6350) share: physical lines
// ended by CR LF, LF, CR CR LF or (in a file without LF) CR alone, folded by a leading space or
// tab, each logical line "group.NAME;PARAM=value;...:value".

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace agendix {

struct ContentLine {
    struct Parameter {
        std::string name;   // upper case; empty for a vCard 2.1 bare parameter ("TEL;CELL:")
        std::string value;  // double quotes removed
    };
    std::string group;  // "item1" of "item1.TEL"; empty when none
    std::string name;   // upper case
    std::vector<Parameter> params;
    std::string value;  // as written, escapes kept

    // The value of the first parameter with this (upper-case) name, or nullptr.
    const std::string* Find(std::string_view parameterName) const;
};

// False when the line has no name or no ":" after its parameters.
bool SplitContentLine(std::string_view line, ContentLine& out);

// Reads logical lines: folded continuations joined, line ends removed.
class LineReader {
  public:
    explicit LineReader(std::string_view text);
    // Reads the stream as it goes, chunk bytes at a time: only the line being read is held.
    explicit LineReader(std::istream& in, std::size_t chunk = 1 << 16);

    // The next logical line; false at the end of the text.
    bool Next(std::string& line);
    // Goes back to before the line Next gave last (once).
    void PushBack();
    // The physical line (1-based) where the last logical line began.
    std::size_t LineNumber() const { return lineNumber_; }

  private:
    void Begin();
    // Stream: more of it after what is held from the last line's start on; false at its end.
    bool Fill();
    bool HasByteAt(std::size_t at);

    std::istream* in_ = nullptr;
    std::size_t chunk_ = 0;
    std::string buffer_;
    std::string_view text_;
    char end_ = '\n';  // what ends a line: LF (after any CRs), or CR in a text without LF
    std::size_t position_ = 0;
    std::size_t physical_ = 0;  // physical lines consumed so far
    std::size_t lineNumber_ = 0;
    std::size_t previousPosition_ = 0;
    std::size_t previousPhysical_ = 0;
};

// Appends line folded at 75 octets (never inside a UTF-8 sequence), ended by CR LF.
void AppendFolded(std::string& out, std::string_view line);

// TEXT values: "\\", "\;", "\,", "\n" and "\N" undone / made.
std::string UnescapeText(std::string_view value);
std::string EscapeText(std::string_view text);

// Splits a value at unescaped separators (";" of N and ADR, "," of lists); escapes are kept.
std::vector<std::string_view> SplitUnescaped(std::string_view value, char separator);

bool EqualsIgnoringCase(std::string_view a, std::string_view b);
std::string ToUpper(std::string_view text);

// "agendix-" and 16 hex digits of a hash of text: the same text always gives the same id, so a
// file without ids imports twice into the same records.
std::string StableUid(std::string_view text);

}  // namespace agendix
