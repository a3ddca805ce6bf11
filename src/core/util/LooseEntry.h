#pragma once
// The first steps that typed dates and times share: every character that is not a digit becomes
// one separator, separators at either end go (while more than one character is left), and a run
// of separators becomes one.
#include <string>
#include <string_view>

namespace agendix {

// Looks at the first maxCharacters characters (not bytes) of text.
inline std::string SimplifyLooseEntry(std::string_view text, std::size_t maxCharacters,
                                      char separator) {
    std::string s;
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size() && characters < maxCharacters; ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if ((c & 0xC0) == 0x80) continue;  // rest of a character already replaced
        ++characters;
        s += c >= '0' && c <= '9' ? static_cast<char>(c) : separator;
    }
    while (s.size() > 1 && s.front() == separator) s.erase(s.begin());
    while (s.size() > 1 && s.back() == separator) s.pop_back();
    std::string collapsed;
    for (char c : s)
        if (!(c == separator && !collapsed.empty() && collapsed.back() == separator))
            collapsed += c;
    return collapsed;
}

}  // namespace agendix
