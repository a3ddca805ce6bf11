/*
 * Produces the texts of the credits window: the version from the build, the kernel name and
 * release from uname, and the distribution's name from an os-release file. Free functions turn
 * this data into the translated version, system and distribution lines. CreditsForm::OnActivate
 * stores those lines each time the window comes up, together with the default caption and logo
 * layout. OnKeyPress collects typed keys and, once they spell kHiddenWord, switches to the other
 * caption and shows the dog.
 */
#include "core/app/CreditsForm.h"
#include "core/text/Translate.h"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>

namespace agendix {

namespace {

bool IsBlank(char c) {
    // NUL counts as blank too, so padding of zero bytes is trimmed along with spaces and line
    // ends.
    return c == ' ' || c == '\t' || c == '\0' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// An os-release value: shell-style, either bare or in single or double quotes.
std::string Unquote(std::string_view value) {
    value = Trim(value);
    // Quotes count only when the first and last characters are the same quote; otherwise the
    // trimmed text is kept as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        const char quote = value.front();
        value = value.substr(1, value.size() - 2);
        if (quote == '\'') return std::string(value);
        std::string text;
        // Inside double quotes a backslash makes the next character literal, so "a\"b" gives a"b;
        // a backslash at the very end is kept.
        for (std::size_t k = 0; k < value.size(); ++k) {
            if (value[k] == '\\' && k + 1 < value.size()) ++k;
            text += value[k];
        }
        return text;
    }
    return std::string(value);
}

// Reads digits from position at and leaves at on the first non-digit, so the caller can continue
// from there.
std::string LeadingDigits(std::string_view text, std::size_t& at) {
    std::string digits;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') digits += text[at++];
    return digits;
}

}  // namespace

// Without AGENDIX_VERSION the version is empty, and the version line shows nothing after its
// label.
ProgramVersionInfo BuiltProgramVersion() {
#ifdef AGENDIX_VERSION
    return {AGENDIX_VERSION, "© 2026 the Agendix authors"};
#else
    return {"", "© 2026 the Agendix authors"};
#endif
}

std::string FormatFileVersion(std::string_view fileVersion) {
    std::string text;
    int dots = 0;
    for (char c : fileVersion) {
        if (c == '.') {
            ++dots;
            if (dots == 2) continue;
            if (dots == 3) {
                text += Tr(" Build ");
                continue;
            }
        }
        text += c;
    }
    return text;
}

std::string VersionLine(std::string_view fileVersion) {
    return FormatText(Tr("Version: %s"), FormatFileVersion(fileVersion));
}

std::string OsReleasePrettyName(std::string_view osRelease) {
    std::string pretty, name;
    std::istringstream lines{std::string(osRelease)};
    std::string line;
    // A later line overrides an earlier one with the same key; PRETTY_NAME wins unless it is
    // blank, in which case NAME is used.
    while (std::getline(lines, line)) {
        std::string_view l = Trim(line);
        if (l.starts_with("PRETTY_NAME="))
            pretty = Unquote(l.substr(12));
        else if (l.starts_with("NAME="))
            name = Unquote(l.substr(5));
    }
    return !Trim(pretty).empty() ? pretty : name;
}

SystemInfo ReadSystemInfo(const std::string& osReleasePath) {
    SystemInfo system;
    struct utsname names {};
    // When uname fails, Name and Release stay empty and SystemLine shows "Unknown" with zeros; a
    // missing os-release file leaves Distribution empty, which is shown as "None".
    if (uname(&names) == 0) {
        system.Name = names.sysname;
        system.Release = names.release;
    }
    std::ifstream file(osReleasePath);
    if (file) {
        std::stringstream text;
        text << file.rdbuf();
        system.Distribution = OsReleasePrettyName(text.str());
    }
    return system;
}

std::string SystemLine(const SystemInfo& system) {
    std::size_t at = 0;
    const std::string_view release = system.Release;
    std::string major = LeadingDigits(release, at);
    std::string minor;
    if (at < release.size() && release[at] == '.') {
        ++at;
        minor = LeadingDigits(release, at);
    }
    // For release 6.8.0-45-generic: major is 6 and minor is 8, then the dot after 8 is skipped, so
    // build is 0-45-generic; each missing part prints as 0.
    if (at < release.size() && (release[at] == '.' || release[at] == '-')) ++at;
    std::string build(release.substr(at));
    const std::string name = Trim(system.Name).empty() ? std::string(Tr("Unknown")) : system.Name;
    return FormatText(Tr("%s System %s.%s Build: %s"), name, major.empty() ? "0" : major,
                      minor.empty() ? "0" : minor, build.empty() ? "0" : build);
}

std::string DistributionLine(const SystemInfo& system) {
    const std::string_view name = Trim(system.Distribution);
    return FormatText(Tr("Distribution installed: %s"),
                      name.empty() ? std::string(Tr("None")) : std::string(name));
}

CreditsForm::CreditsForm(ProgramVersionInfo version, SystemInfo system)
    : version_(std::move(version)), system_(std::move(system)) {}

// Each activation rebuilds the texts and resets the view, so the hidden caption and dog last only
// until the window is shown again.
void CreditsForm::OnActivate() {
    versionText_ = VersionLine(version_.FileVersion);
    systemText_ = SystemLine(system_);
    distributionText_ = DistributionLine(system_);
    logoCentred_ = true;
    dogVisible_ = false;
    caption_ = Tr(kCreditsCaption);
}

void CreditsForm::OnKeyPress(char key) {
    buffer_ += key;
    const std::string_view word = kHiddenWord;
    // The buffer is kept while it occurs anywhere in the word and cleared as soon as it does not,
    // including the key that broke the match; on a full match it is cleared so the word can be
    // typed again.
    if (word.find(buffer_) == std::string_view::npos) buffer_.clear();
    if (buffer_ == word) {
        logoCentred_ = false;
        dogVisible_ = true;
        caption_ = Tr(kHiddenCaption);
        buffer_.clear();
    }
}

const char* const kCreditsText =
    "Agendix is a personal organiser for the desktop: a calendar of events with reminders, "
    "notes attached to days and an address book with birthday notices, all dressed in a skin "
    "of your choice.\n"
    "\n"
    "Windows and controls: wxWidgets. Pages: WebKitGTK through the wxWidgets web view. "
    "Storage: the Agendix archive container, with its integrity test and compaction.\n"
    "\n"
    "Skins: every look of Agendix is a skin package. The kit 'agx' packs a folder of templates "
    "and pictures into a package, tests it and renders any view of it without starting the "
    "organiser; see the README for how to make your own.\n"
    "\n"
    "Agendix is free to use and to pass on unchanged, together with its skins and this notice. "
    "It comes without any warranty.\n"
    "\n"
    "OEM editions carry an extra package (oem.oem) with their own skins; they are subject to "
    "the same terms.\n"
    "\n"
    "Thanks to everyone who tried the early versions and reported what they found.\n"
    "\n"
    "Linux is a registered trademark of Linus Torvalds. All other trademarks belong to their "
    "owners.";

}  // namespace agendix
