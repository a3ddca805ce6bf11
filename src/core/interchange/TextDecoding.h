#pragma once
// The bytes of a file from another program as UTF-8 text: UTF-16 (with its byte order mark, or
// recognised by the zero bytes of its first characters) converted, and text that is not valid
// UTF-8 read as Windows-1252, the code page of the programs that write such files.

#include <istream>
#include <string>
#include <string_view>

namespace agendix {

struct DecodedText {
    std::string text;     // UTF-8; empty when problem is set
    std::string note;     // "read as UTF-16 (little-endian)", ...; empty when read as it was
    std::string problem;  // why the bytes are no text in the encoding they announce
};

bool IsValidUtf8(std::string_view text);
// The same for a stream read to its end a chunk at a time.
bool IsValidUtf8(std::istream& in);
// Whether the bytes begin as UTF-16 does (its byte order mark, or zero bytes between letters).
bool LooksLikeUtf16(std::string_view head);

// UTF-16 made UTF-8 (the byte order mark dropped); any other bytes as they are.
DecodedText FromUtf16(std::string bytes);

// Bytes that are not valid UTF-8 read as Windows-1252 (the five bytes it leaves undefined as
// ISO-8859-1 does); valid UTF-8 as it is. note says which.
DecodedText FromWindows1252UnlessUtf8(std::string bytes);

}  // namespace agendix
