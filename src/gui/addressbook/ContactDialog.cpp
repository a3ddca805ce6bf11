/*
 * Builds the contact window by hand on a fixed grid and keeps it in step with its ContactForm in
 * both directions. Each text edit is copied into the matching member of form_.fields through
 * ControlFields, and the email, website and birthday controls also call the form's hooks.
 * MirrorForm then copies back the state the form decides: label looks, the notice box, and whether
 * the birth date is enabled. Run fills the controls, shows the window modally and maps the code
 * given to Finish onto a ContactOutcome.
 */
#include "gui/addressbook/ContactDialog.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/text/Translate.h"
#include "gui/ui/ModalWindow.h"
#include "gui/ui/TextConversion.h"
#include "gui/ui/TitleAnimation.h"

namespace agendix {

namespace {

// Two columns of label and field inside the frame (20 pixels of title, 6 of border each side).
constexpr int kRow = 26;
constexpr int kTop = 26;
constexpr int kFieldHeight = 23;
constexpr int kLeftLabel = 12;
constexpr int kLeftField = 92;
constexpr int kLeftFieldWidth = 148;
constexpr int kRightLabel = 252;
constexpr int kRightField = 326;
constexpr int kRightEnd = 484;
constexpr int kButtonGap = 4;

// Row 0 starts at 26 pixels and each row is 26 further down, so the last row, row 6, starts at
// 182; labels sit 4 pixels below their field's top.
int RowTop(int row) {
    return kTop + row * kRow;
}

}  // namespace

ContactDialog::ContactDialog(wxWindow* parent, ContactForm& form, const std::string& skinFolder)
    : SkinnedDialog(parent, Tr(ContactForm::kCaption),
                    wxSize(ContactForm::kClientWidth, ContactForm::kClientHeight)),
      form_(form) {
    // Creation handler.
    SetSkinFolder(skinFolder);
    SetBlink(false);
    SetCaption(Tr(ContactForm::kCaption));
    SetFrameButtons(fbClose);
    SetAnimatedIcons(ProgramAnimations());
    SetAnimated(false);

    SetFont(wxFont(wxFontInfo(9)));
    // Controls created with this window as parent belong to it, so the raw new needs no delete;
    // clickable builds the same plain label, and its clicks are bound further down.
    auto label = [this](const char* caption, int x, int row) {
        return new wxStaticText(this, wxID_ANY, ToWx(caption), wxPoint(x, RowTop(row) + 4));
    };
    auto clickable = label;
    std::vector<wxTextCtrl*> toRightEnd;  // the fields that reach the right edge
    auto field = [&](int x, int row, int right) {
        auto* control = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxPoint(x, RowTop(row)),
                                       wxSize(right - x, kFieldHeight));
        if (right == kRightEnd) toRightEnd.push_back(control);
        return control;
    };

    label(Tr("First name"), kLeftLabel, 0);
    givenNameEdit_ = field(kLeftField, 0, kLeftField + kLeftFieldWidth);
    label(Tr("Last name"), kRightLabel, 0);
    surnameEdit_ = field(kRightField, 0, kRightEnd);
    label(Tr("Address"), kLeftLabel, 1);
    addressEdit_ = field(kLeftField, 1, kRightEnd);
    label(Tr("Phone"), kLeftLabel, 2);
    telephoneEdit_ = field(kLeftField, 2, kLeftField + kLeftFieldWidth);
    label(Tr("Mobile"), kRightLabel, 2);
    mobileEdit_ = field(kRightField, 2, kRightEnd);
    label(Tr("Fax"), kLeftLabel, 3);
    faxEdit_ = field(kLeftField, 3, kLeftField + kLeftFieldWidth);
    emailLabel_ = clickable(TrContext("contact", "Email"), kRightLabel, 3);
    emailEdit_ = field(kRightField, 3, kRightEnd);
    webSiteLabel_ = clickable(TrContext("contact", "Website"), kLeftLabel, 4);
    websiteEdit_ = field(kLeftField, 4, kRightEnd);
    label(Tr("Notes"), kLeftLabel, 5);
    noteEdit_ = field(kLeftField, 5, kRightEnd);

    // The last row: the birth date, the notice box and its label, the buttons (LayoutLastRow).
    birthDateLabel_ = label(Tr("Birthday"), kLeftLabel, 6);
    birthDateEdit_ = field(kLeftField, 6, kLeftField + 82);
    // The box, the notice label and the three buttons get their real places from LayoutLastRow,
    // because those places depend on the date field's width.
    birthdayNoticeBox_ = new wxCheckBox(this, wxID_ANY, wxEmptyString);
    birthdayNoticeLabel_ = clickable(Tr("Birthday reminder"), 0, 6);
    deleteButton_ = new wxButton(this, wxID_ANY, ToWx(Tr("Delete")), wxDefaultPosition,
                                 wxDefaultSize, wxBU_EXACTFIT);
    cancelButton_ = new wxButton(this, wxID_ANY, ToWx(Tr("Cancel")), wxDefaultPosition,
                                 wxDefaultSize, wxBU_EXACTFIT);
    okButton_ = new wxButton(this, wxID_ANY, ToWx(Tr("OK")), wxDefaultPosition, wxDefaultSize,
                             wxBU_EXACTFIT);
    okButton_->SetDefault();
    toRightEnd_ = std::move(toRightEnd);
    // The entry's own margins are known exactly only once it is shown: until then a digit more.
    LayoutLastRow(
        birthDateEdit_->GetSizeFromTextSize(birthDateEdit_->GetTextExtent("00/00/00000")).x);
    // Once shown, the exact width is measured on the next event turn, and the row is laid out
    // again only when that width is larger than the field's, so the field never shrinks.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown())
            CallAfter([this] {
                const int exact = DateFieldWidth();
                if (exact > birthDateEdit_->GetSize().GetWidth()) LayoutLastRow(exact);
            });
        event.Skip();
    });

    // The key filter of both name fields.
    for (wxTextCtrl* name : {givenNameEdit_, surnameEdit_}) {
        // Skipping passes the key on to the control; a key that AcceptsNameKey refuses is not
        // skipped and never reaches the field.
        name->Bind(wxEVT_CHAR, [](wxKeyEvent& event) {
            if (AcceptsNameKey(event.GetKeyCode())) event.Skip();
        });
    }
    // Every change reaches the form at once, so its rules always see the fields as shown.
    for (const auto& [control, member] : ControlFields()) {
        // ChangeValue sends no wxEVT_TEXT, so filling the controls in FieldsToControls or
        // rewriting the birth date does not come back through here.
        control->Bind(wxEVT_TEXT, [this, control, member](wxCommandEvent&) {
            form_.fields.*member = FromWx(control->GetValue());
            if (control == emailEdit_) form_.OnEmailChanged();
            if (control == websiteEdit_) form_.OnWebSiteChanged();
            MirrorForm();
        });
    }
    // Runs both on entering and on leaving the field: the raw text goes to the form, the form
    // normalises it, and the control is rewritten only when the result differs.
    auto adjustBirthDate = [this](wxFocusEvent& event) {
        form_.fields.birthDate = FromWx(birthDateEdit_->GetValue());
        form_.NormaliseBirthDate();
        if (FromWx(birthDateEdit_->GetValue()) != form_.fields.birthDate)
            birthDateEdit_->ChangeValue(ToWx(form_.fields.birthDate));
        event.Skip();
    };
    birthDateEdit_->Bind(wxEVT_SET_FOCUS, adjustBirthDate);
    birthDateEdit_->Bind(wxEVT_KILL_FOCUS, adjustBirthDate);

    birthdayNoticeBox_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        // The box's new state reaches the form first because the hook may change it or the birth
        // date's enabled state, which MirrorForm then shows.
        form_.fields.birthdayNotice = birthdayNoticeBox_->GetValue();
        form_.OnBirthdayNoticeClick();
        MirrorForm();
    });
    // The toolkit gives a click on a label to the label, not to the window under it.
    emailLabel_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        form_.OnEmailLabelClick();
        event.Skip();
    });
    webSiteLabel_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        form_.OnWebSiteLabelClick();
        event.Skip();
    });
    birthdayNoticeLabel_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        form_.OnBirthdayNoticeLabelClick();
        MirrorForm();
        event.Skip();
    });

    // OK and Delete close the window only when the form agrees; Delete ends with wxID_ABORT, which
    // Run turns into ContactOutcome::Delete.
    okButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    cancelButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(wxID_CANCEL); });
    deleteButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
    CancelOnEscapeAndClose(*this, wxID_CANCEL);
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
        // Activation handler: the first name has the focus.
        if (event.GetActive()) givenNameEdit_->SetFocus();
        event.Skip();
    });
}

// Measured with a four-digit year, one digit narrower than the guess used for the first layout.
int ContactDialog::DateFieldWidth() const {
    return birthDateEdit_->GetSizeFromTextSize(birthDateEdit_->GetTextExtent("00/00/0000"))
        .GetWidth();
}

void ContactDialog::LayoutLastRow(int dateWidth) {
    const int top = RowTop(6);
    birthDateEdit_->SetSize(kLeftField, top, std::max(82, dateWidth), kFieldHeight);
    // The box and its label follow the field's right edge, so a wider date field pushes them, and
    // the buttons after them, to the right.
    birthdayNoticeBox_->Move(birthDateEdit_->GetRect().GetRight() + 7, top + 3);
    birthdayNoticeLabel_->Move(birthdayNoticeBox_->GetRect().GetRight() + 3, top + 4);

    // The buttons at the right, each as wide as its caption needs; the window widens when they
    // would not fit beside the notice label.
    const struct {
        wxButton* button;
        int width;
    } buttons[] = {{deleteButton_, 48}, {cancelButton_, 50}, {okButton_, kRightEnd - 440}};
    // Starts at minus one gap so that n buttons add only n-1 gaps: with the minimum widths 48, 50
    // and 44 the total is 150.
    int buttonsWidth = -kButtonGap;
    for (const auto& [button, width] : buttons)
        buttonsWidth += std::max(width, button->GetBestSize().GetWidth()) + kButtonGap;
    // For example, a notice label whose right edge is 340 gives 340 + 1 + 8 + 150 = 499, so extra
    // is 15.
    const int rowEnd = birthdayNoticeLabel_->GetRect().GetRight() + 1 + 8 + buttonsWidth;
    const int extra = std::max(0, rowEnd - kRightEnd);
    // The buttons are right-aligned to the widened edge: with extra 0 they run from 334 to 484,
    // with extra 15 from 349 to 499.
    int left = kRightEnd + extra - buttonsWidth;
    for (const auto& [button, width] : buttons) {
        const int w = std::max(width, button->GetBestSize().GetWidth());
        button->SetSize(left, top - 1, w, kFieldHeight + 2);
        left += w + kButtonGap;
    }
    // Fields grow by the change since the last layout, not by extra itself, so laying out again
    // with the same result does not stretch them twice.
    if (extra != extra_) {
        for (wxTextCtrl* control : toRightEnd_)
            control->SetSize(control->GetSize().GetWidth() + extra - extra_, kFieldHeight);
        extra_ = extra;
        SetClientSize(ContactForm::kClientWidth + extra, ContactForm::kClientHeight);
    }
}

// Both the text binding and FieldsToControls walk this list, so a new text field needs an entry
// here and a larger array.
std::array<ContactDialog::ControlField, 10> ContactDialog::ControlFields() const {
    return {{{givenNameEdit_, &ContactFields::givenName},
             {surnameEdit_, &ContactFields::surname},
             {addressEdit_, &ContactFields::address},
             {telephoneEdit_, &ContactFields::telephone},
             {mobileEdit_, &ContactFields::mobile},
             {faxEdit_, &ContactFields::fax},
             {emailEdit_, &ContactFields::email},
             {websiteEdit_, &ContactFields::website},
             {birthDateEdit_, &ContactFields::birthDate},
             {noteEdit_, &ContactFields::note}}};
}

void ContactDialog::FieldsToControls() {
    for (const auto& [control, member] : ControlFields())
        control->ChangeValue(ToWx(form_.fields.*member));
    // Prepare runs once the controls hold the form's values, and MirrorForm then shows whatever
    // state Prepare left.
    deleteButton_->Show(form_.fields.deleteVisible);
    form_.Prepare();
    MirrorForm();
}

void ContactDialog::ShowLabel(wxStaticText* label, const LabelLook& look) {
    // The window's own font with only the underline changed, so a link label keeps the size of the
    // other labels.
    wxFont font = GetFont();
    font.SetUnderlined(look.Link);
    label->SetFont(font);
    // Plain, the label takes the toolkit's own colour, as the other labels do.
    label->SetForegroundColour(look.Link ? *wxBLUE : wxNullColour);
    label->SetCursor(look.Link ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
    label->Refresh();
}

void ContactDialog::MirrorForm() {
    ShowLabel(emailLabel_, form_.emailLabel);
    ShowLabel(webSiteLabel_, form_.webSiteLabel);
    birthdayNoticeBox_->SetValue(form_.fields.birthdayNotice);
    birthDateEdit_->Enable(form_.birthDateEnabled);
    birthDateLabel_->Enable(form_.birthDateEnabled);
}

// Any result code other than wxID_OK and wxID_ABORT counts as Cancel.
ContactOutcome ContactDialog::Run() {
    FieldsToControls();
    CentreOnScreen();
    switch (ShowModal()) {
        case wxID_OK:
            return ContactOutcome::Ok;
        case wxID_ABORT:
            return ContactOutcome::Delete;
        default:
            return ContactOutcome::Cancel;
    }
}

// When form_.OnOk refuses, the window stays open with the user's entries.
void ContactDialog::OnOk() {
    if (form_.OnOk()) Finish(wxID_OK);
}

void ContactDialog::OnDelete() {
    if (form_.OnDelete()) Finish(wxID_ABORT);
}

void ContactDialog::Finish(int result) {
    FinishModal(*this, result);
}

}  // namespace agendix
