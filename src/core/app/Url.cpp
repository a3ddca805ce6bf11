/*
 * Turns the urls reported before a navigation into readable text, a file name and a local path;
 * only "file:" urls and paths starting with "/" count as local.
 */
#include "core/app/Url.h"

#include <cctype>

namespace agendix {
namespace {

// Only text is lowered, so prefix must be written in lowercase; text shorter than prefix fails.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) !=
                                    static_cast<unsigned char>(prefix[i]))
            return false;
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string DecodeUrl(const std::string& url) {
    if (!StartsWithNoCase(url, "file:")) return url;
    std::string decoded;
    decoded.reserve(url.size());
    for (size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size() && HexValue(url[i + 1]) >= 0 &&
            HexValue(url[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(url[i + 1]) * 16 + HexValue(url[i + 2]));
            i += 2;
        } else {
            decoded += url[i];
        }
    }
    return decoded;
}

std::string UrlFileName(const std::string& url) {
    const bool local = StartsWithNoCase(url, "file:") || (!url.empty() && url[0] == '/');
    const size_t cut = local ? url.rfind('/') : url.find_last_of("\\:");
    return cut == std::string::npos ? url : url.substr(cut + 1);
}

std::string UrlLocalPath(const std::string& url) {
    if (!url.empty() && url[0] == '/') return url;
    if (!StartsWithNoCase(url, "file:")) return {};
    const std::string rest = url.substr(5);
    // Without "//" only the form "file:/path" yields a path; "file:x" gives an empty one.
    if (rest.rfind("//", 0) != 0) return !rest.empty() && rest[0] == '/' ? rest : std::string();
    const std::string afterSlashes = rest.substr(2);
    if (!afterSlashes.empty() && afterSlashes[0] == '/') return afterSlashes;
    if (StartsWithNoCase(afterSlashes, "localhost/")) return afterSlashes.substr(9);
    return {};
}

}  // namespace agendix
