/*
 * Drives the contact window: NewContact and EditContact fill the public fields, show them modally
 * through the ContactView, and then add, update or remove the record in the AddressBook according
 * to the outcome. While the window is up, the view calls the On... handlers. These keep the label
 * looks and the birth date's enabled state in step with the fields, open e-mail and web links
 * through the Shell, and ask questions through the message dialog. The free functions decide when
 * a text looks like an e-mail address or web site, and build the exact text handed to the shell.
 * The store's ListLoaded flag is shared: OnOk and OnDelete clear it, and both entry points put
 * back the value it had before the window opened.
 */
#include "core/addressbook/ContactForm.h"
#include "core/platform/AsciiCase.h"

#include <cstdio>

#include "core/platform/Shell.h"
#include "core/text/Translate.h"
#include "core/ui/MessageDialogForm.h"
#include "core/util/DateEntry.h"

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
    // A first character other than a letter, as in "1x:y", also gives no scheme.
    if (colon == std::string_view::npos || colon == 0 || !IsLetter(text[0])) return {};
    for (std::size_t k = 0; k < colon; ++k) {
        const char c = text[k];
        if (!IsLetter(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return {};
    }
    if (colon + 1 < text.size() && IsDigit(text[colon + 1])) return {};
    return text.substr(0, colon);
}

}  // namespace

bool AcceptsNameKey(int code) {
    return code != 10 && code != 20 && code != 21;
}

bool LooksLikeEmailAddress(std::string_view text) {
    const std::size_t at = text.find('@');
    // On an empty text find gives npos, so the answer is false; "@x" and "x@" are false, "a@b" is
    // true.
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
        // Works byte by byte, so bytes above 0x7F fail the letter and digit tests and are encoded
        // as well; "a b?c@x" gives "mailto:a%20b%3Fc@x".
        if (IsLetter(c) || IsDigit(c) || kKept.find(c) != std::string_view::npos) {
            target += c;
        } else {
            // Room for three characters and the terminator, as in "%20" for a blank.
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

ContactForm::ContactForm(AddressBook& store, ContactView& view, MessageDialogView& dialog,
                         Shell& shell, const Clock& clock, const RegionalSettings& regional)
    : store_(store),
      view_(view),
      dialog_(dialog),
      shell_(shell),
      clock_(clock),
      regional_(regional) {}

int ContactForm::NewContact() {
    // OK clears ListLoaded while the window is up; the store brings the list up to date only
    // when it mirrored the file before, otherwise it is read afresh when next needed.
    const bool wasLoaded = store_.ListLoaded;
    // Default fields also hide the delete button, which FillFields would otherwise keep.
    fields = ContactFields{};
    const ContactOutcome outcome = view_.ShowModal(*this);
    store_.ListLoaded = wasLoaded;
    // Any outcome other than Ok, Delete included, stores nothing.
    if (outcome != ContactOutcome::Ok) return 0;
    store_.Add(ContactFromFields());
    return -1;
}

int ContactForm::EditContact(int32_t number) {
    // Negative numbers name no entry the list could ever show.
    if (number < 0) return 0;
    const bool wasLoaded = store_.ListLoaded;
    // Set before FillFields, which keeps this flag while it empties the rest, so the delete button
    // shows.
    fields.deleteVisible = true;
    FillFields(store_.Read(number));
    const ContactOutcome outcome = view_.ShowModal(*this);
    store_.ListLoaded = wasLoaded;
    switch (outcome) {
        case ContactOutcome::Ok:
            // -1 only when the store reports that the update took place.
            return store_.Update(number, ContactFromFields()) ? -1 : 0;
        case ContactOutcome::Delete:
            if (BeforeDeletingContact) {
                // A non-empty answer is shown to the user, and the contact stays in the store.
                if (const std::string kept = BeforeDeletingContact(number); !kept.empty()) {
                    dialog_.Ask(kept);
                    return 0;
                }
            }
            store_.Remove(number);
            return -1;
        case ContactOutcome::Cancel:
            break;
    }
    return 0;
}

void ContactForm::FillFields(const Contact& contact) {
    const bool deleteVisible = fields.deleteVisible;
    fields = ContactFields{};
    fields.deleteVisible = deleteVisible;
    fields.surname = contact.surname;
    fields.givenName = contact.givenName;
    // A day count of 0 means no birth date, so the field stays empty.
    if (contact.birthDate != 0)
        fields.birthDate =
            ShortDateText(static_cast<DateTime>(contact.birthDate), regional_.DateSeparator());
    fields.birthdayNotice = contact.birthdayNotice;
    fields.telephone = contact.telephone;
    fields.mobile = contact.mobile;
    fields.fax = contact.fax;
    fields.email = contact.email;
    fields.address = contact.address;
    fields.website = contact.website;
    fields.note = contact.note;
}

Contact ContactForm::ContactFromFields() {
    NormaliseBirthDate();
    Contact contact;
    contact.surname = fields.surname;
    contact.givenName = fields.givenName;
    // A text that ReadShortDate rejects leaves contact.birthDate at 0, which is stored as no date.
    DateTime birth = 0;
    if (!fields.birthDate.empty() &&
        ReadShortDate(fields.birthDate, birth, regional_.DateSeparator()))
        contact.birthDate = static_cast<int64_t>(birth);
    contact.birthdayNotice = fields.birthdayNotice;
    contact.telephone = fields.telephone;
    contact.mobile = fields.mobile;
    contact.fax = fields.fax;
    contact.email = fields.email;
    contact.address = fields.address;
    contact.website = fields.website;
    contact.note = fields.note;
    return contact;
}

void ContactForm::Prepare() {
    // Each handler reads a different field and writes its own member, so the order of the three
    // does not matter.
    OnEmailChanged();
    OnWebSiteChanged();
    OnBirthdayNoticeClick();
}

void ContactForm::OnEmailChanged() {
    const bool link = LooksLikeEmailAddress(fields.email);
    emailLabel = {link, link ? 1 : 0};
}

void ContactForm::OnEmailLabelClick() {
    shell_.Open(MailtoTarget(fields.email));
}

void ContactForm::OnWebSiteChanged() {
    const bool link = LooksLikeWebSite(fields.website);
    webSiteLabel = {link, link ? 1 : 0};
}

void ContactForm::OnWebSiteLabelClick() {
    const std::string target = WebSiteTarget(fields.website);
    if (!target.empty()) shell_.Open(target);
}

void ContactForm::OnBirthdayNoticeClick() {
    birthDateEnabled = fields.birthdayNotice;
}

void ContactForm::OnBirthdayNoticeLabelClick() {
    // Toggled here, then mirrored into birthDateEnabled just as a click on the box itself would
    // be.
    fields.birthdayNotice = !fields.birthdayNotice;
    OnBirthdayNoticeClick();
}

void ContactForm::NormaliseBirthDate() {
    if (fields.birthDate.empty()) return;
    fields.birthDate = NormaliseDate(fields.birthDate, DateEntryVariant::AddressBook,
                                     kBirthDateYearWindow, clock_, regional_.DateSeparator());
}

bool ContactForm::OnOk() {
    // Cleared even when the surname is missing and the window stays open; the entry points restore
    // the flag once the window closes.
    store_.ListLoaded = false;
    if (!fields.surname.empty()) return true;
    dialog_.Ask(Tr(kEmptySurnameMessage));
    return false;
}

bool ContactForm::OnDelete() {
    // A declined confirmation leaves ListLoaded and the window as they are.
    if (!ConfirmDestructive(dialog_, Tr(kDeleteContactMessage))) return false;
    store_.ListLoaded = false;
    return true;
}

}  // namespace agendix
