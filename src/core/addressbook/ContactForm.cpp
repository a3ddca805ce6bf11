#include "core/addressbook/ContactForm.h"
#include "core/platform/AsciiCase.h"

#include <cstdio>

#include "core/platform/Shell.h"
#include "core/ui/MessageDialogForm.h"

namespace agendix {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The scheme of an address ("mailto" of "mailto:x"), or an empty text when the text does not
// start with one. "host:8080" is a host and port, not a scheme.
std::string_view SchemeOf(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !IsLetter(text[0])) return {};
    for (std::size_t k = 0; k < colon; ++k) {
        const char c = text[k];
        if (!IsLetter(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return {};
    }
    if (colon + 1 < text.size() && IsDigit(text[colon + 1])) return {};
    return text.substr(0, colon);
}

}  // namespace

bool E_cognomeKeyPress(int code) {
    return code != 10 && code != 20 && code != 21;
}

bool LooksLikeEmailAddress(std::string_view text) {
    const std::size_t at = text.find('@');
    return at != std::string_view::npos && at != 0 && at != text.size() - 1;
}

bool LooksLikeIpAddress(std::string_view text) {
    if (text.find("..") != std::string_view::npos) return false;
    int dots = 0;
    bool otherMet = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '.') ++dots;
        if (dots == 3 && !otherMet && k == text.size() - 1 && c != '.') return true;
        if (c != '.' && !IsDigit(c)) {
            if (dots == 3 && !otherMet) return true;
            otherMet = true;
        }
    }
    return false;
}

bool LooksLikeWebSite(std::string_view text) {
    const std::string lower = LowerAscii(text);
    if (lower.find("..") == std::string::npos && lower.find("http://") != std::string::npos &&
        lower != "http://")
        return true;
    if (lower.find("www.") != std::string::npos && lower != "www.") return true;
    return LooksLikeIpAddress(text);
}

std::string MailtoTarget(std::string_view address) {
    static constexpr std::string_view kKept = "!$'()*+,;:@-._~";
    std::string target = "mailto:";
    for (const char c : address) {
        if (IsLetter(c) || IsDigit(c) || kKept.find(c) != std::string_view::npos) {
            target += c;
        } else {
            char encoded[4];
            std::snprintf(encoded, sizeof encoded, "%%%02X", static_cast<unsigned char>(c));
            target += encoded;
        }
    }
    return target;
}

std::string WebSiteTarget(std::string_view text) {
    if (text.empty()) return {};
    const std::string_view scheme = SchemeOf(text);
    if (!scheme.empty()) {
        const std::string lower = LowerAscii(scheme);
        return lower == "http" || lower == "https" ? std::string(text) : std::string();
    }
    // Local paths and anything a program could read as one of its options.
    const char first = text[0];
    if (first == '/' || first == '\\' || first == '~' || first == '.' || first == '-') return {};
    return "http://" + std::string(text);
}

ContactForm::ContactForm(AddressBook& store, MessageDialogView& dialog, Shell& shell)
    : store_(store), dialog_(dialog), shell_(shell) {}

void ContactForm::Prepare() {
    E_emailChange();
    E_websiteChange();
    CheckBox1Click();
}

void ContactForm::E_emailChange() {
    const bool link = LooksLikeEmailAddress(Fields().E_email);
    Label6 = {link, link ? 1 : 0};
}

void ContactForm::Label6Click() {
    shell_.Open(MailtoTarget(Fields().E_email));
}

void ContactForm::E_websiteChange() {
    const bool link = LooksLikeWebSite(Fields().E_website);
    Label7 = {link, link ? 1 : 0};
}

void ContactForm::Label7Click() {
    const std::string target = WebSiteTarget(Fields().E_website);
    if (!target.empty()) shell_.Open(target);
}

void ContactForm::CheckBox1Click() {
    E_nascitaEnabled = Fields().CheckBox1;
}

void ContactForm::Label10Click() {
    Fields().CheckBox1 = !Fields().CheckBox1;
    CheckBox1Click();
}

void ContactForm::Aggiusta_nascita() {
    store_.Aggiusta_nascita();
}

bool ContactForm::BitBtn1Click() {
    if (store_.BitBtn1Click()) return true;
    dialog_.MexDialog(kEmptySurnameMessage);
    return false;
}

void ContactForm::BitBtn3Click() {
    store_.BitBtn3Click();
}

}  // namespace agendix
