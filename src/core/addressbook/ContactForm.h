#pragma once
// The contact window's form: its fields, the key filter of the name fields, the e-mail and
// web-site labels that turn into links, the birthday notice box that enables the birth date, the
// checks on OK, and the two ways the window is used: a new contact and an existing one, each
// shown modally through a ContactView and then stored through the AddressBook.
//
//   ContactForm form(book, view, dialog, shell);
//   if (form.NewContact() == -1) pages.ShowLastPage(size);
//   if (form.EditContact(7) == -1) pages.ShowLastPage(size);
#include <functional>
#include <string>
#include <string_view>

#include "core/addressbook/AddressBook.h"
#include "core/platform/Clock.h"
#include "core/platform/RegionalSettings.h"
#include "core/text/Translate.h"

namespace agendix {

class MessageDialogView;
class Shell;

inline constexpr const char* kEmptySurnameMessage =
    TrNoop("The last name cannot be empty. Please enter it.");
inline constexpr const char* kDeleteContactMessage = TrNoop("Delete this contact?");

// The window's fields as the user sees them.
struct ContactFields {
    std::string surname;  // must not be empty
    std::string givenName;
    std::string birthDate;  // in the short date format, or empty
    std::string telephone;
    std::string mobile;
    std::string fax;
    std::string email;
    std::string address;
    std::string website;
    std::string note;
    bool birthdayNotice = false;
    bool deleteVisible = false;  // the "Elimina" button, shown for an existing contact
};

enum class ContactOutcome { Ok, Delete, Cancel };

class ContactForm;

// Shows the contact window modally over the form's fields and reports how it was closed.
class ContactView {
  public:
    virtual ~ContactView() = default;
    virtual ContactOutcome ShowModal(ContactForm& form) = 0;
};

// How a clickable label is drawn: a link is underlined, blue, with the hand cursor and tag 1;
// plain is the window text colour, default cursor, tag 0.
struct LabelLook {
    bool Link = false;
    int Tag = 0;
    friend bool operator==(const LabelLook&, const LabelLook&) = default;
};

// True when character code may be typed into the name and surname fields (10, 20 and 21 may not).
bool AcceptsNameKey(int code);

// An "@" that is neither the first nor the last character.
bool LooksLikeEmailAddress(std::string_view text);
// Three groups of digits each followed by a dot, then at least one more character.
bool LooksLikeIpAddress(std::string_view text);
// An "http://" address without "..", a "www." address, or an IP address.
bool LooksLikeWebSite(std::string_view text);

// What the shell is given for the e-mail label: "mailto:" and the address, with every character
// that would end the address or add a header ("?", "&", "%", blanks, controls...) percent-encoded.
std::string MailtoTarget(std::string_view address);
// What the shell is given for the web-site label: an http or https address as typed; a text with
// no scheme gets "http://" in front; anything else (another scheme, a local path, empty) gives an
// empty text, which opens nothing.
std::string WebSiteTarget(std::string_view text);

class ContactForm {
  public:
    static constexpr const char* kCaption = TrNoop(" Address Book ");
    static constexpr int kClientWidth = 496;
    static constexpr int kClientHeight = 238;

    // None of them owned; all must outlive the form.
    ContactForm(AddressBook& store, ContactView& view, MessageDialogView& dialog, Shell& shell,
                const Clock& clock = DefaultClock(),
                const RegionalSettings& regional = DefaultRegional());

    // Asked before a contact is deleted, with its number: an empty answer lets the deletion go
    // on, a text says why the contact was kept (the trash could not take it). May stay empty.
    std::function<std::string(int32_t number)> BeforeDeletingContact;

    // Shows the window empty and stores the contact on OK: -1 when one was stored, 0 otherwise.
    int NewContact();
    // Shows the stored contact with that number for changing or deleting: -1 when the pages
    // showing contacts must be made again (changed or deleted), 0 otherwise.
    int EditContact(int32_t number);

    // Empties the fields and fills them from a contact; the delete button stays as it is.
    void FillFields(const Contact& contact);
    // The contact the fields hold, the birth date normalised first.
    Contact ContactFromFields();

    // Brings the label looks and the birth date's enabled state in line with the fields; run it
    // each time the window is shown (the fields have just been emptied or filled).
    void Prepare();

    void OnEmailChanged();
    void OnEmailLabelClick();
    void OnWebSiteChanged();
    void OnWebSiteLabelClick();
    void OnBirthdayNoticeClick();       // the box: the birth date follows it
    void OnBirthdayNoticeLabelClick();  // the box's label toggles it
    // On entering and leaving the birth date: a loose date made whole with the 90-year window; a
    // text that gives no date leaves the field empty.
    void NormaliseBirthDate();
    // OK: true when the window closes; false (after the message) without a surname.
    bool OnOk();
    // "Delete": true when the user confirms it and the window closes.
    bool OnDelete();

    ContactFields fields;
    LabelLook emailLabel;           // "E-Mail"
    LabelLook webSiteLabel;         // "Web Site"
    bool birthDateEnabled = false;  // the field and its label "Data nascita"

  private:
    AddressBook& store_;
    ContactView& view_;
    MessageDialogView& dialog_;
    Shell& shell_;
    const Clock& clock_;
    const RegionalSettings& regional_;
};

}  // namespace agendix
