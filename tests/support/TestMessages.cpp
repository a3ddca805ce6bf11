#include "support/TestMessages.h"

#include <libintl.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "core/text/Translate.h"

namespace agendix::test {

std::string BuiltLocaleFolder() {
    return AGENDIX_BINARY_DIR "/locale";
}

bool UseMessagesOf(const char* locale) {
    unsetenv("LANGUAGE");
    setenv("LC_MESSAGES", locale, 1);
    unsetenv("LC_ALL");
    const bool found = std::setlocale(LC_MESSAGES, locale) != nullptr;
    bindtextdomain(kTextDomain, BuiltLocaleFolder().c_str());
    bind_textdomain_codeset(kTextDomain, "UTF-8");
    // gettext keeps what it has looked up; a new language must be looked up afresh.
    textdomain(textdomain(nullptr));
    return found;
}

void UseItalianMessages() {
    if (!UseMessagesOf("it_IT.UTF-8"))
        std::fprintf(
            stderr, "the it_IT.UTF-8 locale is not installed (scripts/install-deps.sh makes it)\n");
}

}  // namespace agendix::test
