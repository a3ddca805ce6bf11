#pragma once
// Stored text fields are counted in bytes; a cut must never leave half a UTF-8 sequence behind.
#include <cstddef>
#include <string>
#include <string_view>

namespace agendix {

// The longest prefix of text that has at most maxBytes bytes and ends on a character boundary.
inline std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the lead byte of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

inline std::string Utf8Cut(std::string_view text, std::size_t maxBytes) {
    return std::string(Utf8Prefix(text, maxBytes));
}

}  // namespace agendix
