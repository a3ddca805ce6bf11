/*
 * Turns UTF-8 bytes into window strings one code point at a time and turns window strings back
 * into UTF-8. SequenceLength checks and decodes one sequence at the front of the text, and ToWx
 * falls back to one Latin-1 byte wherever that check fails.
 */
#include "gui/ui/TextConversion.h"

namespace agendix {

namespace {

// Each decoded code point is pushed as a single wchar_t, which is only correct when wchar_t holds
// 32 bits.
static_assert(sizeof(wchar_t) == 4, "a wchar_t holds any code point");

// The length of the valid UTF-8 sequence at the start of text, or 0 when its first byte does
// not start one (overlong forms, surrogates and code points past U+10FFFF are not valid).
std::size_t SequenceLength(std::string_view text, char32_t& code) {
    // Callers must pass non-empty text, because byte 0 is read without a bounds check.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continuation = [&](std::size_t i, unsigned char low, unsigned char high) {
        return i < text.size() && byte(i) >= low && byte(i) <= high;
    };
    const unsigned char first = byte(0);
    if (first < 0x80) {
        code = first;
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        code = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        code = first & 0x0F;
        // Second-byte limits reject overlong three-byte forms (E0), UTF-16 surrogates (ED) and,
        // below, code points past U+10FFFF (F4).
        if (first == 0xE0) low = 0xA0;
        if (first == 0xED) high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        code = first & 0x07;
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (!continuation(1, low, high)) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!continuation(i, 0x80, 0xBF)) return 0;
    // For example, C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (byte(i) & 0x3F);
    return length;
}

}  // namespace

wxString ToWx(std::string_view utf8) {
    std::wstring text;
    text.reserve(utf8.size());
    while (!utf8.empty()) {
        char32_t code = 0;
        std::size_t length = SequenceLength(utf8, code);
        if (length == 0) {
            // A lone byte such as E9 becomes U+00E9.
            code = static_cast<unsigned char>(utf8[0]);  // Latin-1
            length = 1;
        }
        text.push_back(static_cast<wchar_t>(code));
        utf8.remove_prefix(length);
    }
    return wxString(text);
}

std::string FromWx(const wxString& text) {
    return text.utf8_string();
}

}  // namespace agendix
