#include "gui/addressbook/ContactDialog.h"

#include <algorithm>
#include <vector>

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

int RowTop(int row) {
    return kTop + row * kRow;
}

}  // namespace

ContactDialog::ContactDialog(wxWindow* parent, ContactForm& form, const std::string& skinFolder)
    : SkinnedDialog(parent, ContactForm::kCaption,
                    wxSize(ContactForm::kClientWidth, ContactForm::kClientHeight)),
      form_(form) {
    // Creation handler.
    SetSkinpath(skinFolder);
    SetBlink(false);
    SetCaption(ContactForm::kCaption);
    SetFrameButtons(fbClose);
    SetAnimatedIcons(ProgramAnimations());
    SetAnimated(false);

    SetFont(wxFont(wxFontInfo(9)));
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

    label("Nome", kLeftLabel, 0);
    E_nome = field(kLeftField, 0, kLeftField + kLeftFieldWidth);
    label("Cognome", kRightLabel, 0);
    E_cognome = field(kRightField, 0, kRightEnd);
    label("Indirizzo", kLeftLabel, 1);
    E_indirizzo = field(kLeftField, 1, kRightEnd);
    label("Telefono", kLeftLabel, 2);
    E_telefono = field(kLeftField, 2, kLeftField + kLeftFieldWidth);
    label("Cellulare", kRightLabel, 2);
    E_cellulare = field(kRightField, 2, kRightEnd);
    label("Fax", kLeftLabel, 3);
    E_fax = field(kLeftField, 3, kLeftField + kLeftFieldWidth);
    Label6 = clickable("E-Mail", kRightLabel, 3);
    E_email = field(kRightField, 3, kRightEnd);
    Label7 = clickable("Web Site", kLeftLabel, 4);
    E_website = field(kLeftField, 4, kRightEnd);
    label("Note", kLeftLabel, 5);
    E_note = field(kLeftField, 5, kRightEnd);

    // The last row: the birth date, the notice box and its label, the buttons (LayoutLastRow).
    Label8 = label("Data nascita", kLeftLabel, 6);
    E_nascita = field(kLeftField, 6, kLeftField + 82);
    CheckBox1 = new wxCheckBox(this, wxID_ANY, wxEmptyString);
    Label10 = clickable("Notifica compleanno", 0, 6);
    BitBtn3 =
        new wxButton(this, wxID_ANY, "Elimina", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    BitBtn2 =
        new wxButton(this, wxID_ANY, "Annulla", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    BitBtn1 = new wxButton(this, wxID_ANY, "OK", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    BitBtn1->SetDefault();
    toRightEnd_ = std::move(toRightEnd);
    // The entry's own margins are known exactly only once it is shown: until then a digit more.
    LayoutLastRow(E_nascita->GetSizeFromTextSize(E_nascita->GetTextExtent("00/00/00000")).x);
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown())
            CallAfter([this] {
                const int exact = DateFieldWidth();
                if (exact > E_nascita->GetSize().GetWidth()) LayoutLastRow(exact);
            });
        event.Skip();
    });

    // The key filter of both name fields.
    for (wxTextCtrl* name : {E_nome, E_cognome}) {
        name->Bind(wxEVT_CHAR, [](wxKeyEvent& event) {
            if (E_cognomeKeyPress(event.GetKeyCode())) event.Skip();
        });
    }
    // Every change reaches the form at once, so its rules always see the fields as shown.
    const std::pair<wxTextCtrl*, std::string ContactFields::*> fields[] = {
        {E_nome, &ContactFields::E_nome},           {E_cognome, &ContactFields::E_cognome},
        {E_indirizzo, &ContactFields::E_indirizzo}, {E_telefono, &ContactFields::E_telefono},
        {E_cellulare, &ContactFields::E_cellulare}, {E_fax, &ContactFields::E_fax},
        {E_email, &ContactFields::E_email},         {E_website, &ContactFields::E_website},
        {E_nascita, &ContactFields::E_nascita},     {E_note, &ContactFields::E_note}};
    for (const auto& [control, member] : fields) {
        control->Bind(wxEVT_TEXT, [this, control, member](wxCommandEvent&) {
            form_.Fields().*member = FromWx(control->GetValue());
            if (control == E_email) form_.E_emailChange();
            if (control == E_website) form_.E_websiteChange();
            MirrorForm();
        });
    }
    auto adjustBirthDate = [this](wxFocusEvent& event) {
        form_.Fields().E_nascita = FromWx(E_nascita->GetValue());
        form_.Aggiusta_nascita();
        if (FromWx(E_nascita->GetValue()) != form_.Fields().E_nascita)
            E_nascita->ChangeValue(ToWx(form_.Fields().E_nascita));
        event.Skip();
    };
    E_nascita->Bind(wxEVT_SET_FOCUS, adjustBirthDate);
    E_nascita->Bind(wxEVT_KILL_FOCUS, adjustBirthDate);

    CheckBox1->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        form_.Fields().CheckBox1 = CheckBox1->GetValue();
        form_.CheckBox1Click();
        MirrorForm();
    });
    // The toolkit gives a click on a label to the label, not to the window under it.
    Label6->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        form_.Label6Click();
        event.Skip();
    });
    Label7->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        form_.Label7Click();
        event.Skip();
    });
    Label10->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        form_.Label10Click();
        MirrorForm();
        event.Skip();
    });

    BitBtn1->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (form_.BitBtn1Click()) Finish(wxID_OK);
    });
    BitBtn2->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(wxID_CANCEL); });
    BitBtn3->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        form_.BitBtn3Click();
        Finish(wxID_ABORT);
    });
    CancelOnEscapeAndClose(*this, wxID_CANCEL);
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
        // Activation handler: the first name has the focus.
        if (event.GetActive()) E_nome->SetFocus();
        event.Skip();
    });
}

int ContactDialog::DateFieldWidth() const {
    return E_nascita->GetSizeFromTextSize(E_nascita->GetTextExtent("00/00/0000")).GetWidth();
}

void ContactDialog::LayoutLastRow(int dateWidth) {
    const int top = RowTop(6);
    E_nascita->SetSize(kLeftField, top, std::max(82, dateWidth), kFieldHeight);
    CheckBox1->Move(E_nascita->GetRect().GetRight() + 7, top + 3);
    Label10->Move(CheckBox1->GetRect().GetRight() + 3, top + 4);

    // The buttons at the right, each as wide as its caption needs; the window widens when they
    // would not fit beside the notice label.
    const struct {
        wxButton* button;
        int width;
    } buttons[] = {{BitBtn3, 48}, {BitBtn2, 50}, {BitBtn1, kRightEnd - 440}};
    int buttonsWidth = -kButtonGap;
    for (const auto& [button, width] : buttons)
        buttonsWidth += std::max(width, button->GetBestSize().GetWidth()) + kButtonGap;
    const int rowEnd = Label10->GetRect().GetRight() + 1 + 8 + buttonsWidth;
    const int extra = std::max(0, rowEnd - kRightEnd);
    int left = kRightEnd + extra - buttonsWidth;
    for (const auto& [button, width] : buttons) {
        const int w = std::max(width, button->GetBestSize().GetWidth());
        button->SetSize(left, top - 1, w, kFieldHeight + 2);
        left += w + kButtonGap;
    }
    if (extra != extra_) {
        for (wxTextCtrl* control : toRightEnd_)
            control->SetSize(control->GetSize().GetWidth() + extra - extra_, kFieldHeight);
        extra_ = extra;
        SetClientSize(ContactForm::kClientWidth + extra, ContactForm::kClientHeight);
    }
}

void ContactDialog::FieldsToControls() {
    const ContactFields& fields = form_.Fields();
    E_nome->ChangeValue(ToWx(fields.E_nome));
    E_cognome->ChangeValue(ToWx(fields.E_cognome));
    E_indirizzo->ChangeValue(ToWx(fields.E_indirizzo));
    E_telefono->ChangeValue(ToWx(fields.E_telefono));
    E_cellulare->ChangeValue(ToWx(fields.E_cellulare));
    E_fax->ChangeValue(ToWx(fields.E_fax));
    E_email->ChangeValue(ToWx(fields.E_email));
    E_website->ChangeValue(ToWx(fields.E_website));
    E_nascita->ChangeValue(ToWx(fields.E_nascita));
    E_note->ChangeValue(ToWx(fields.E_note));
    BitBtn3->Show(fields.BitBtn3Visible);
    form_.Prepare();
    MirrorForm();
}

void ContactDialog::ShowLabel(wxStaticText* label, const LabelLook& look) {
    wxFont font = GetFont();
    font.SetUnderlined(look.Link);
    label->SetFont(font);
    // Plain, the label takes the toolkit's own colour, as the other labels do.
    label->SetForegroundColour(look.Link ? *wxBLUE : wxNullColour);
    label->SetCursor(look.Link ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
    label->Refresh();
}

void ContactDialog::MirrorForm() {
    ShowLabel(Label6, form_.Label6);
    ShowLabel(Label7, form_.Label7);
    CheckBox1->SetValue(form_.Fields().CheckBox1);
    E_nascita->Enable(form_.E_nascitaEnabled);
    Label8->Enable(form_.E_nascitaEnabled);
}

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

void ContactDialog::Finish(int result) {
    FinishModal(*this, result);
}

ContactOutcome ContactView::ShowModal(AddressBook&) {
    ContactDialog window(parent_, form_, skinFolder_);
    return window.Run();
}

}  // namespace agendix
