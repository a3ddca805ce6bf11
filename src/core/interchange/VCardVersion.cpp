/*
 * Rewrites vCard 4.0 text, such as WriteContacts makes, into vCard 3.0 one logical line at a time.
 * VCardTextIn splits each non-empty line into a ContentLine and lets ToVersion3 change it in
 * place; only a changed line is written back through Rebuilt, so every other line keeps its exact
 * text. ToVersion3 sets the version, turns PREF into a "pref" TYPE entry and rewrites PHOTO, LOGO,
 * SOUND and KEY values. For version 4.0 the text is returned unchanged.
 */
#include "core/interchange/VCardVersion.h"

#include <algorithm>

#include "core/interchange/ContentLine.h"
#include "core/interchange/VCard.h"

namespace agendix {

namespace {

bool IsBinaryProperty(const std::string& name) {
    return name == "PHOTO" || name == "LOGO" || name == "SOUND" || name == "KEY";
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && EqualsIgnoringCase(text.substr(0, start.size()), start);
}

// A data: URI's head and payload; also one a 3.0 server stored with its ";" and "," escaped.
bool SplitDataUri(std::string_view value, std::string& head, std::string& payload) {
    if (!StartsWithIgnoringCase(value, "data:")) return false;
    std::size_t comma = std::string_view::npos;
    // The first "," after "data:" ends the head: "data:image/jpeg\;base64\,AAAA" gives head
    // "image/jpeg;base64" and payload "AAAA".
    for (std::size_t k = 5; k < value.size(); ++k) {
        if (value[k] == ',') {
            comma = k;
            break;
        }
    }
    if (comma == std::string_view::npos) return false;
    std::string_view rawHead = value.substr(5, comma - 5);
    // A backslash right before that comma escapes the comma itself and is not part of the head.
    if (!rawHead.empty() && rawHead.back() == '\\') rawHead.remove_suffix(1);
    head.clear();
    for (std::size_t k = 0; k < rawHead.size(); ++k) {
        if (rawHead[k] == '\\' && k + 1 < rawHead.size()) ++k;
        head += rawHead[k];
    }
    payload = std::string(value.substr(comma + 1));
    return true;
}

void Erase(std::vector<ContentLine::Parameter>& params, std::string_view name) {
    std::erase_if(params, [&](const ContentLine::Parameter& p) { return p.name == name; });
}

std::string Rebuilt(const ContentLine& line) {
    std::string out = line.group.empty() ? line.name : line.group + "." + line.name;
    for (const ContentLine::Parameter& p : line.params) {
        out += ";";
        if (!p.name.empty()) out += p.name + "=";
        // Bare parameters are written without a name; values holding ";" or ":" are quoted, while
        // commas stay bare so a list such as cell,pref remains a list.
        out += p.value.find_first_of(";:") == std::string::npos ? p.value : "\"" + p.value + "\"";
    }
    return out + ":" + line.value;
}

// One logical line of vCard 4.0 as vCard 3.0 writes it; false when it stays as it is.
bool ToVersion3(ContentLine& line) {
    if (line.name == "VERSION") {
        if (line.value == "3.0") return false;
        line.value = "3.0";
        return true;
    }
    bool changed = false;
    const auto pref =
        std::find_if(line.params.begin(), line.params.end(),
                     [](const ContentLine::Parameter& p) { return p.name == "PREF"; });
    // "TEL;TYPE=cell;PREF=1" becomes "TEL;TYPE=cell,pref"; only the first PREF parameter is
    // removed.
    if (pref != line.params.end()) {
        line.params.erase(pref);
        auto type = std::find_if(line.params.begin(), line.params.end(),
                                 [](const ContentLine::Parameter& p) { return p.name == "TYPE"; });
        if (type == line.params.end())
            line.params.push_back({"TYPE", "pref"});
        else
            type->value += ",pref";
        changed = true;
    }
    if (!IsBinaryProperty(line.name)) return changed;
    std::string head, payload;
    // head.size() > 7 requires a media type before ";base64"; "PHOTO:data:image/jpeg;base64,/9j/"
    // becomes "PHOTO;ENCODING=b;TYPE=JPEG:/9j/", and octet-stream or a head without "/" gets no
    // TYPE.
    if (SplitDataUri(line.value, head, payload) && head.size() > 7 &&
        EqualsIgnoringCase(std::string_view(head).substr(head.size() - 7), ";base64")) {
        const std::string mime = head.substr(0, head.size() - 7);
        Erase(line.params, "MEDIATYPE");
        Erase(line.params, "VALUE");
        Erase(line.params, "ENCODING");
        Erase(line.params, "TYPE");
        line.params.push_back({"ENCODING", "b"});
        const std::size_t slash = mime.find('/');
        const std::string subtype = slash == std::string::npos ? "" : mime.substr(slash + 1);
        if (!subtype.empty() && !EqualsIgnoringCase(subtype, "octet-stream"))
            line.params.push_back({"TYPE", ToUpper(subtype)});
        line.value = payload;
        return true;
    }
    // In 3.0 these are inline data unless the line says it holds an address.
    if (line.Find("VALUE") == nullptr && line.Find("ENCODING") == nullptr &&
        line.value.find(':') != std::string::npos) {
        if (const std::string* media = line.Find("MEDIATYPE")) {
            const std::size_t slash = media->find('/');
            const std::string subtype =
                slash == std::string::npos ? std::string() : ToUpper(media->substr(slash + 1));
            Erase(line.params, "MEDIATYPE");
            if (!subtype.empty() && line.Find("TYPE") == nullptr)
                line.params.push_back({"TYPE", subtype});
        }
        line.params.push_back({"VALUE", "uri"});
        return true;
    }
    return changed;
}

}  // namespace

VCardVersion VCardVersionNamed(std::string_view name) {
    return name == "4.0" ? VCardVersion::V4 : VCardVersion::V3;
}

std::string VCardTextIn(std::string_view text, VCardVersion version) {
    if (version == VCardVersion::V4) return std::string(text);
    std::string out;
    // The extra sixty-fourth is only a capacity hint for what folding and rewritten parameters may
    // add.
    out.reserve(text.size() + text.size() / 64);
    LineReader reader(text);
    std::string line;
    ContentLine parsed;
    while (reader.Next(line)) {
        if (line.empty()) continue;
        // Lines that cannot be split or need no change are appended as read.
        if (SplitContentLine(line, parsed) && ToVersion3(parsed))
            AppendFolded(out, Rebuilt(parsed));
        else
            AppendFolded(out, line);
    }
    return out;
}

std::string WriteContactsIn(const std::vector<ContactCard>& cards, VCardVersion version) {
    return VCardTextIn(WriteContacts(cards), version);
}

}  // namespace agendix
