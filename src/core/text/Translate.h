#pragma once
// Every text shown to a person goes through Tr(): GNU gettext, text domain "agendix". Source texts
// are English; po/<lang>.po holds the other languages. Texts kept in constants are marked with
// TrNoop() so that xgettext finds them, and translated where they are shown.
#include <string>

namespace agendix {

inline constexpr const char* kTextDomain = "agendix";

// The text in the user's language; msgid itself when there is no catalog or no translation.
const char* Tr(const char* msgid);
inline std::string Tr(const std::string& msgid) {
    return Tr(msgid.c_str());
}
// Singular or plural by n.
const char* TrPlural(const char* singular, const char* plural, unsigned long n);
// Marks a text for extraction without translating it (for constants).
constexpr const char* TrNoop(const char* msgid) {
    return msgid;
}

// The folder of compiled catalogs for a program in exeFolder: a build tree's "locale" beside the
// program, else the installed share/locale; empty when neither exists.
std::string FindLocaleFolder(const std::string& exeFolder);

// Takes the language from the environment (LANG, LC_ALL, LC_MESSAGES, LANGUAGE) and binds the
// text domain to localeFolder (the system's folder when empty). Call once, before any window.
void SetUpTranslations(const std::string& localeFolder);

}  // namespace agendix
