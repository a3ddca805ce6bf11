#pragma once
// The language of the test programs: the program's texts in Italian, from the catalogs built in
// <build>/locale, while dates and numbers keep the environment's formats (tests of dates expect
// those). A child program started by a test inherits the same choice through LC_MESSAGES.
#include <string>

namespace agendix::test {

// Selects the messages of locale (e.g. "it_IT.UTF-8") and binds the text domain to the built
// catalogs; LANGUAGE is removed, since it would override the choice. False when the locale is
// not installed.
bool UseMessagesOf(const char* locale);
// The Italian of the catalogs, as every test program starts.
void UseItalianMessages();

// The folder of the built catalogs.
std::string BuiltLocaleFolder();

}  // namespace agendix::test
