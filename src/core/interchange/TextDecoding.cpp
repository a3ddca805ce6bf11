/*
 * Turns the bytes of foreign files into UTF-8. FromUtf16 converts bytes that begin with a UTF-16
 * byte order mark or the zero-byte pattern. FromWindows1252UnlessUtf8 keeps valid UTF-8 and
 * otherwise maps every byte through Windows-1252. Both decoders encode code points with AppendUtf8
 * and report through DecodedText: note when they converted, problem when UTF-16 is malformed.
 * IsValidUtf8 is the strict check behind the second decoder, and its stream form checks a file in
 * 64 KiB chunks without holding it whole.
 */
#include "core/interchange/TextDecoding.h"

#include <cstdint>
#include <vector>

namespace agendix {

namespace {

// Writes one code point as one to four bytes, chosen by its size. For example, 0xE9 is below 0x800
// and gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29). It does not reject surrogates or values past
// 0x10FFFF, so callers must pass valid code points.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// 0x80 to 0x9F of Windows-1252; 0 where it defines no character.
constexpr std::uint16_t kHigh1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

// Lead bytes C2-DF, E0-EF and F0-F4 start sequences of two, three and four bytes. A lone 80-BF,
// C0, C1 or F5-FF is refused at once. Empty text is valid.
bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The whole sequence must fit: a lead byte with fewer bytes left after it than it needs
        // fails.
        if (i + extra >= text.size()) return false;
        // Each continuation byte must match 10xxxxxx and adds six bits. For example, E0 80 80
        // builds code 0, which the check below refuses as overlong.
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points past Unicode's end.
        if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

bool IsValidUtf8(std::istream& in) {
    std::string buffer;
    // A 64 KiB chunk. buffer holds one chunk plus at most three bytes carried over from the
    // previous one.
    std::vector<char> chunk(1 << 16);
    // read fails on the final short chunk, but gcount still gives the bytes it did read, so those
    // are checked too.
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        buffer.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        // A sequence cut by the chunk's end waits for the next chunk.
        std::size_t cut = buffer.size();
        // Walks back over up to three continuation bytes to the last lead byte. If that byte's
        // sequence needs more bytes than remain, it and its continuations are held back. For
        // example, a buffer ending E2 82 holds both bytes, since E2 needs three. A sequence that
        // ends exactly at the chunk's end is checked now.
        for (std::size_t back = 1; back <= 3 && back <= buffer.size(); ++back) {
            const unsigned char c = static_cast<unsigned char>(buffer[buffer.size() - back]);
            if ((c & 0xC0) == 0x80) continue;
            const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (need > back) cut = buffer.size() - back;
            break;
        }
        if (!IsValidUtf8(std::string_view(buffer).substr(0, cut))) return false;
        buffer.erase(0, cut);
    }
    // Checks the held bytes at the end of input, so a sequence cut off by the end of the stream
    // fails here.
    return IsValidUtf8(buffer);
}

// Fewer than two bytes is never UTF-16. Without a mark, the first four bytes must alternate
// nonzero and zero in either order, as in 41 00 42 00.
bool LooksLikeUtf16(std::string_view head) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(head[k]); };
    if (head.size() >= 2 &&
        ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)))
        return true;
    return head.size() >= 4 && ((byte(0) != 0 && byte(1) == 0 && byte(2) != 0 && byte(3) == 0) ||
                                (byte(0) == 0 && byte(1) != 0 && byte(2) == 0 && byte(3) != 0));
}

// Detects the byte order the same way LooksLikeUtf16 does. Bytes that match neither come back
// unchanged in text, with no note.
DecodedText FromUtf16(std::string bytes) {
    DecodedText result;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    bool little = false, found = false;
    std::size_t at = 0;
    if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
        little = found = true;
        at = 2;
    } else if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
        found = true;
        at = 2;
    } else if (bytes.size() >= 4 && byte(0) != 0 && byte(1) == 0 && byte(2) != 0 && byte(3) == 0) {
        little = found = true;
    } else if (bytes.size() >= 4 && byte(0) == 0 && byte(1) != 0 && byte(2) == 0 && byte(3) != 0) {
        found = true;
    }
    if (!found) {
        result.text = std::move(bytes);
        return result;
    }
    const char* order = little ? "little-endian" : "big-endian";
    // An odd count after the mark means a character is cut off: problem is set and text stays
    // empty.
    if ((bytes.size() - at) % 2 != 0) {
        result.problem =
            std::string("it is UTF-16 (") + order + ") text cut in the middle of a " + "character";
        return result;
    }
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](std::size_t k) -> std::uint32_t {
        return little ? byte(k) | (byte(k + 1) << 8) : (byte(k) << 8) | byte(k + 1);
    };
    for (std::size_t k = at; k < bytes.size(); k += 2) {
        std::uint32_t code = unit(k);
        // A high surrogate followed by a low one joins into a code point past 0xFFFF. For example,
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (code >= 0xD800 && code <= 0xDBFF && k + 3 < bytes.size()) {
            const std::uint32_t low = unit(k + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                k += 2;
            }
        }
        // An unpaired surrogate stops the decoding, including a high one in the last two bytes. k
        // counts bytes from the start of the input, the mark included.
        if (code >= 0xD800 && code <= 0xDFFF) {
            result.problem = std::string("it is UTF-16 (") + order + ") text with a broken " +
                             "character at byte " + std::to_string(k);
            return result;
        }
        AppendUtf8(out, code);
    }
    result.text = std::move(out);
    result.note = std::string("read as UTF-16 (") + order + ")";
    return result;
}

// Any byte that breaks UTF-8 makes the whole text read as Windows-1252, byte by byte. This
// includes sequences elsewhere that were valid UTF-8.
DecodedText FromWindows1252UnlessUtf8(std::string bytes) {
    DecodedText result;
    if (IsValidUtf8(bytes)) {
        result.text = std::move(bytes);
        return result;
    }
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else if (b < 0xA0 && kHigh1252[b - 0x80] != 0) {
            AppendUtf8(out, kHigh1252[b - 0x80]);
        } else {
            AppendUtf8(out, b);
        }
    }
    result.text = std::move(out);
    result.note = "read as Windows-1252";
    return result;
}

}  // namespace agendix
