#include "core/text/Translate.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace agendix {
namespace fs = std::filesystem;

const char* Tr(const char* msgid) {
    if (msgid == nullptr || *msgid == '\0') return "";  // "" would give the catalog's header
    return dgettext(kTextDomain, msgid);
}

const char* TrPlural(const char* singular, const char* plural, unsigned long n) {
    return dngettext(kTextDomain, singular, plural, n);
}

const char* TrContext(const char* context, const char* msgid) {
    // gettext keys a text with a context as "context\004msgid".
    const std::string key = std::string(context) + '\004' + msgid;
    const char* found = dgettext(kTextDomain, key.c_str());
    return found == key.c_str() ? msgid : found;
}

std::string MessagesLanguage() {
    const char* locale = std::setlocale(LC_MESSAGES, nullptr);
    std::string name = locale ? locale : "C";
    if (name == "C" || name == "POSIX" || name.starts_with("C.")) return "en";
    if (const char* list = std::getenv("LANGUAGE"); list && *list) name = list;
    return name.substr(0, name.find_first_of("_.@:"));
}

std::string FindLocaleFolder(const std::string& exeFolder) {
    if (exeFolder.empty()) return {};
    std::error_code ec;
    const fs::path exeDir(exeFolder);
    if (fs::is_directory(exeDir / "locale", ec)) return (exeDir / "locale").string();
    const fs::path installed =
        (exeDir / AGENDIX_DATA_FROM_BIN / ".." / "locale").lexically_normal();
    if (fs::is_directory(installed, ec)) return installed.string();
    return {};
}

void SetUpTranslations(const std::string& localeFolder) {
    // Only the messages and the date and number formats follow the user: numbers in the C
    // locale keep every stored text and file format stable.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    if (!localeFolder.empty()) bindtextdomain(kTextDomain, localeFolder.c_str());
    bind_textdomain_codeset(kTextDomain, "UTF-8");
}

}  // namespace agendix
