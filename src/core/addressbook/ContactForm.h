#pragma once
// The contact window's own rules, over the fields that AddressBook holds: the key filter of the
// name fields, the e-mail and web-site labels that turn into links, the birthday notice box that
// enables the birth date, and the checks on OK. The gui window forwards its events here and
// mirrors the state below.
#include <string>
#include <string_view>

#include "core/addressbook/AddressBook.h"

namespace agendix {

class MessageDialogView;
class Shell;

// How a clickable label is drawn: a link is underlined, blue, with the hand cursor and tag 1;
// plain is the window text colour, default cursor, tag 0.
struct LabelLook {
    bool Link = false;
    int Tag = 0;
    friend bool operator==(const LabelLook&, const LabelLook&) = default;
};

// True when character code may be typed into the name and surname fields (10, 20 and 21 may not).
bool E_cognomeKeyPress(int code);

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
    static constexpr const char* kCaption = " Rubrica ";
    static constexpr int kClientWidth = 496;
    static constexpr int kClientHeight = 238;

    // None of them owned; all must outlive the window form.
    ContactForm(AddressBook& store, MessageDialogView& dialog, Shell& shell);

    AddressBook& Store() { return store_; }
    ContactFields& Fields() { return store_.Form; }

    // Brings the label looks and the birth date's enabled state in line with the fields; run it
    // each time the window is shown (the store has just emptied or filled the fields).
    void Prepare();

    void E_emailChange();
    void Label6Click();
    void E_websiteChange();
    void Label7Click();
    void CheckBox1Click();
    void Label10Click();
    void Aggiusta_nascita();
    // OK: true when the window closes; false (after the message) without a surname.
    bool BitBtn1Click();
    void BitBtn3Click();

    LabelLook Label6;               // "E-Mail"
    LabelLook Label7;               // "Web Site"
    bool E_nascitaEnabled = false;  // and its label Label8

  private:
    AddressBook& store_;
    MessageDialogView& dialog_;
    Shell& shell_;
};

}  // namespace agendix
