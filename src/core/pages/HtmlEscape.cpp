/*
 * Turns user text into page text. Both public functions append through AppendEscaped, which swaps
 * the five markup characters for entities one byte at a time. EscapeNotes also cuts the notes at
 * each CR LF and puts "<br>" in its place.
 */
#include "core/pages/HtmlEscape.h"

namespace agendix::html {
namespace {

// Appends text with its markup characters as entities; other characters stay as they are.
void AppendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
}

}  // namespace

std::string EscapeHtml(std::string_view text) {
    std::string escaped;
    // One eighth of extra room for entities; the string still grows if more is needed.
    escaped.reserve(text.size() + text.size() / 8);
    AppendEscaped(escaped, text);
    return escaped;
}

std::string EscapeNotes(std::string_view notes) {
    std::string escaped;
    escaped.reserve(notes.size() + notes.size() / 8);
    for (size_t start = 0; start < notes.size();) {
        // A lone CR or LF is not a line end and passes through unchanged.
        const size_t lineEnd = notes.find("\r\n", start);
        AppendEscaped(escaped, notes.substr(start, lineEnd - start));
        // With no CR LF left, the rest of the notes was appended and the loop ends. Notes ending
        // in CR LF end in "<br>", and "a\r\nb" gives "a<br>b".
        if (lineEnd == std::string_view::npos) break;
        escaped += "<br>";
        start = lineEnd + 2;
    }
    return escaped;
}

}  // namespace agendix::html
