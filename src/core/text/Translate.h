#pragma once
// Every text shown to a person goes through Tr(): GNU gettext, text domain "agendix". Source texts
// are English; po/<lang>.po holds the other languages. Texts kept in constants are marked with
// TrNoop() so that xgettext finds them, and translated where they are shown.
#include <cstdio>
#include <string>
#include <type_traits>

namespace agendix {

inline constexpr const char* kTextDomain = "agendix";

// The text in the user's language; msgid itself when there is no catalog or no translation.
const char* Tr(const char* msgid);
inline std::string Tr(const std::string& msgid) {
    return Tr(msgid.c_str());
}
// Singular or plural by n.
const char* TrPlural(const char* singular, const char* plural, unsigned long n);
// The text of msgid in a context, for an English text that other languages say differently in
// different places (xgettext keyword TrContext:1c,2).
const char* TrContext(const char* context, const char* msgid);
// Marks a text for extraction without translating it (for constants).
constexpr const char* TrNoop(const char* msgid) {
    return msgid;
}

namespace detail {
inline const char* FormatArg(const std::string& text) {
    return text.c_str();
}
template <typename T>
T FormatArg(T value) {
    static_assert(std::is_arithmetic_v<T> || std::is_same_v<T, const char*>,
                  "FormatText takes numbers and texts");
    return value;
}
}  // namespace detail

// printf-style filling of a translated sentence ("%s", "%d", and "%1$s" for languages that put
// the parts in another order). Whole sentences are translated, never glued pieces.
template <typename... Args>
std::string FormatText(const char* format, const Args&... args) {
    const int size = std::snprintf(nullptr, 0, format, detail::FormatArg(args)...);
    if (size <= 0) return {};
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, detail::FormatArg(args)...);
    text.resize(static_cast<std::size_t>(size));
    return text;
}

// The language of the messages as a code such as "it" or "en" ("en" in the C locale); the first
// entry of LANGUAGE wins, as in gettext.
std::string MessagesLanguage();

// The folder of compiled catalogs for a program in exeFolder: a build tree's "locale" beside the
// program, else the installed share/locale; empty when neither exists.
std::string FindLocaleFolder(const std::string& exeFolder);

// Takes the language from the environment (LANG, LC_ALL, LC_MESSAGES, LANGUAGE) and binds the
// text domain to localeFolder (the system's folder when empty). Call once, before any window.
void SetUpTranslations(const std::string& localeFolder);

}  // namespace agendix
