/*
 * Turns text into content lines and back for both iCalendar and vCard. LineReader yields logical
 * lines from a string or a stream: position_ indexes text_, which views either the caller's text
 * or buffer_, and in stream mode Fill drops bytes before previousPosition_ so that one PushBack
 * after Next can still go back. SplitContentLine breaks a logical line into group, name,
 * parameters and raw value; UnescapeText, EscapeText and SplitUnescaped handle the value's
 * escapes, AppendFolded writes lines back out folded, and StableUid names items that came without
 * an id.
 */
#include "core/interchange/ContentLine.h"
#include "core/util/Fnv1a.h"

#include <cstdint>

namespace agendix {

// A linear scan that returns the first match. Names are compared exactly, which works because
// SplitContentLine stores parameter names upper-cased; bare vCard 2.1 parameters have an empty
// name.
const std::string* ContentLine::Find(std::string_view parameterName) const {
    for (const Parameter& p : params)
        if (p.name == parameterName) return &p.value;
    return nullptr;
}

// Only ASCII a-z are folded, so bytes of UTF-8 sequences are compared exactly; "Etc/utc" equals
// "ETC/UTC".
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

std::string ToUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// out is cleared first so nothing of an earlier line carries over; after a false return it may
// still hold part of this line.
bool SplitContentLine(std::string_view line, ContentLine& out) {
    out.group.clear();
    out.name.clear();
    out.params.clear();
    out.value.clear();
    std::size_t i = 0;
    while (i < line.size() && line[i] != ';' && line[i] != ':') ++i;
    // i == 0 means the line begins with ";" or ":", so it has no name; i == size means it has
    // neither.
    if (i == line.size() || i == 0) return false;
    std::string_view name = line.substr(0, i);
    // Names are letters, digits and "-"; anything else means this is not a content line.
    std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        out.group.assign(name.substr(0, dot));
        name = name.substr(dot + 1);
    }
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_'))
            return false;
    out.name = ToUpper(name);
    // line[i] is ";" or ":" here. Each pass reads one parameter and leaves i on the ";" or ":"
    // that follows it.
    while (line[i] == ';') {
        ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != '=' && line[i] != ';' && line[i] != ':') ++i;
        if (i == line.size()) return false;
        ContentLine::Parameter parameter;
        // A vCard 2.1 bare parameter: "TEL;CELL:" gives a parameter with an empty name and value
        // "CELL".
        if (line[i] != '=') {
            parameter.value.assign(line.substr(start, i - start));
        } else {
            parameter.name = ToUpper(line.substr(start, i - start));
            ++i;
            bool quoted = false;
            // Inside double quotes ";" and ":" are data and the quotes are dropped: TZID="a:b"
            // gives the value a:b.
            while (i < line.size() && (quoted || (line[i] != ';' && line[i] != ':'))) {
                if (line[i] == '"')
                    quoted = !quoted;
                else
                    parameter.value.push_back(line[i]);
                ++i;
            }
            // An unclosed quote, or parameters with no ":" after them, means this is not a content
            // line.
            if (i == line.size()) return false;
        }
        out.params.push_back(std::move(parameter));
    }
    // line[i] is the ":" here; the value is the rest as written, with its escapes kept.
    out.value.assign(line.substr(i + 1));
    return true;
}

// text_ only views the caller's text, so that text must outlive the reader.
LineReader::LineReader(std::string_view text) : text_(text) {
    Begin();
}

// Reads until a LF is seen, 64 KiB are held or the stream ends. Begin can then see the byte order
// mark, and it picks CR as the line end only if no LF is in that first part.
LineReader::LineReader(std::istream& in, std::size_t chunk) : in_(&in), chunk_(chunk) {
    // Enough to see the byte order mark and how lines end.
    while (buffer_.find('\n') == std::string::npos && buffer_.size() < (1u << 16) && Fill()) {
    }
    Begin();
}

void LineReader::Begin() {
    // A byte order mark is not part of the first line.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") position_ = previousPosition_ = 3;
    // Old Macintosh programs end lines with CR alone; everyone else's lines end in LF.
    if (text_.find('\n') == std::string_view::npos && text_.find('\r') != std::string_view::npos)
        end_ = '\r';
}

// Keeps everything from the start of the last line given, moves the indexes down by the bytes
// discarded, and appends up to chunk_ bytes. text_ is set again because the resize may have moved
// buffer_. Returns true only when bytes were added; a reader over plain text always gets false.
bool LineReader::Fill() {
    if (!in_ || !*in_) return false;
    buffer_.erase(0, previousPosition_);
    position_ -= previousPosition_;
    previousPosition_ = 0;
    const std::size_t held = buffer_.size();
    buffer_.resize(held + chunk_);
    in_->read(buffer_.data() + held, static_cast<std::streamsize>(chunk_));
    buffer_.resize(held + static_cast<std::size_t>(in_->gcount()));
    text_ = buffer_;
    return buffer_.size() > held;
}

// Fill shifts every index by the old previousPosition_, so the local at is shifted by the same
// amount while more is read.
bool LineReader::HasByteAt(std::size_t at) {
    while (at >= text_.size()) {
        const std::size_t shift = previousPosition_;
        if (!Fill()) return false;
        at -= shift;
    }
    return true;
}

// The positions before this line are saved for PushBack, and LineNumber reports the first physical
// line of the logical line.
bool LineReader::Next(std::string& line) {
    previousPosition_ = position_;
    previousPhysical_ = physical_;
    line.clear();
    if (!HasByteAt(position_)) return false;
    lineNumber_ = physical_ + 1;
    for (;;) {
        std::size_t end = text_.find(end_, position_);
        // The search goes on from where the last one stopped. position_ + searched is still that
        // spot after Fill has shifted the indexes.
        while (end == std::string_view::npos) {
            const std::size_t searched = text_.size() - position_;
            if (!Fill()) break;
            end = text_.find(end_, position_ + searched);
        }
        // A last line with no line end is taken whole.
        std::size_t next = end == std::string_view::npos ? text_.size() : end + 1;
        if (end == std::string_view::npos) end = text_.size();
        std::size_t stop = end;
        // CR LF, and the CR CR LF that some phones write.
        while (stop > position_ && text_[stop - 1] == '\r') --stop;
        line.append(text_.data() + position_, stop - position_);
        position_ = next;
        ++physical_;
        // A next physical line that begins with a space or tab continues this one; only that first
        // whitespace byte is dropped.
        if (!HasByteAt(position_) || (text_[position_] != ' ' && text_[position_] != '\t'))
            return true;
        ++position_;  // the fold's space or tab
    }
}

// Only one step back is possible, because each Next overwrites the saved positions.
void LineReader::PushBack() {
    position_ = previousPosition_;
    physical_ = previousPhysical_;
}

// The first piece holds at most 75 octets and each later one 74, since its leading space counts.
// An 80-byte ASCII line becomes 75 bytes, CR LF, a space, the last 5 bytes and CR LF. The cut
// moves back past UTF-8 continuation bytes but stays above 1, so every pass makes progress.
void AppendFolded(std::string& out, std::string_view line) {
    std::size_t limit = 75;
    while (line.size() > limit) {
        std::size_t cut = limit;
        while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        out.append(line.substr(0, cut));
        out.append("\r\n ");
        line.remove_prefix(cut);
        limit = 74;
    }
    out.append(line);
    out.append("\r\n");
}

// A backslash yields the next byte, with n and N becoming a newline; a backslash at the very end
// is kept. "a\,b\nc" becomes "a,b", a newline, then "c".
std::string UnescapeText(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c != '\\' || i + 1 == value.size()) {
            out.push_back(c);
            continue;
        }
        char e = value[++i];
        out.push_back(e == 'n' || e == 'N' ? '\n' : e);
    }
    return out;
}

// CR LF and a lone CR both become "\n", because a CR followed by LF is skipped. Colons are left as
// they are.
std::string EscapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
            case '\\':
                out.append("\\\\");
                break;
            case ';':
                out.append("\\;");
                break;
            case ',':
                out.append("\\,");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                if (i + 1 < text.size() && text[i + 1] == '\n') break;
                out.append("\\n");
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// A backslash skips the byte after it, so "a;b\;c;" splits into "a", "b\;c" and "". There is
// always at least one part, and the parts view value, so value must outlive them.
std::vector<std::string_view> SplitUnescaped(std::string_view value, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\') {
            ++i;
        } else if (value[i] == separator) {
            parts.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(value.substr(start));
    return parts;
}

// The 64-bit hash is written as 16 lower-case hex digits, highest nibble first.
std::string StableUid(std::string_view text) {
    const std::uint64_t hash = Fnv1a(text);
    static const char digits[] = "0123456789abcdef";
    std::string uid = "agendix-";
    for (int shift = 60; shift >= 0; shift -= 4) uid.push_back(digits[(hash >> shift) & 0xF]);
    return uid;
}

}  // namespace agendix
