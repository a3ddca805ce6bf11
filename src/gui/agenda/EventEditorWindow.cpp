#include "gui/agenda/EventEditorWindow.h"

#include <wx/settings.h>

#include "gui/ui/ModalWindow.h"
#include "gui/ui/TextConversion.h"
#include "gui/ui/TitleAnimation.h"

namespace agendix {

namespace {

// Changes a text control only when its text differs, leaving the caret where the user is.
void MirrorText(wxTextCtrl* control, const std::string& text) {
    const wxString value = ToWx(text);
    if (control->GetValue() == value) return;
    const long caret = control->GetInsertionPoint();
    control->ChangeValue(value);
    control->SetInsertionPoint(std::min<long>(caret, control->GetLastPosition()));
}

}  // namespace

EventEditorWindow::EventEditorWindow(wxWindow* parent, EventEditorForm& form,
                                     const std::string& skinFolder)
    : SkinnedDialog(
          parent, EventEditorForm::kCaption,
          wxSize(EventEditorForm::kClientSize.Width, EventEditorForm::kClientSize.Height)),
      form_(form) {
    // Creazione
    SetSkinpath(skinFolder);
    SetBlink(false);
    SetCaption(EventEditorForm::kCaption);
    SetFrameButtons(0);
    SetAnimatedIcons(ProgramAnimations());
    SetAnimated(false);
    SetFont(wxFont(wxFontInfo(8)));
    labelFont_ = wxFont(wxFontInfo(7.5));
    SetForegroundColour(*wxBLACK);

    AddLabel("Data di inizio", 16, 24);
    data_inizio = AddEdit(EventField::StartDate, 8, 40, 97, 21, wxTE_READONLY);
    AddLabel("Ora di inizio", 112, 24);
    ora_inizio = AddEdit(EventField::StartTime, 104, 40, 97, 21);
    AddLabel("Ora di termine", 208, 24);
    ora_termine = AddEdit(EventField::EndTime, 208, 40, 97, 21);
    AddLabel("Data di termine", 304, 24);
    data_termine = AddEdit(EventField::EndDate, 304, 40, 89, 21);

    AddLabel("Durata (minuti)", 208, 64);
    durata = std::make_unique<SpinEdit>(this, 208, 80, 97, 22, -99999999, 99999999, 1);
    Label6 = AddLabel("", 208, 104);
    AddLabel("Preavviso (minuti)", 304, 64);
    SpinEdit1 =
        std::make_unique<SpinEdit>(this, 304, 80, 89, 22, 0, EventEditorForm::kMaxAdvance, 15);
    SpinEdit1->Field()->SetMaxLength(4);
    Label10 = AddLabel("", 304, 104);

    CheckBox1 = new wxCheckBox(this, wxID_ANY, "Effettuato", wxPoint(8, 66));
    CheckBox2 = new wxCheckBox(this, wxID_ANY, "Avvisami", wxPoint(8, 84));

    AddLabel("Breve descrizione dell'evento", 8, 104);
    Edit1 = AddEdit(EventField::Title, 8, 120, 385, 21);
    AddLabel("Descrizione lunga", 8, 144);
    Memo1 = AddEdit(EventField::Description, 8, 160, 385, 58, wxTE_MULTILINE | wxVSCROLL);
    // Text past a field's size is refused as it is typed or pasted; what is there stays.
    titleLimit_ = std::make_unique<ByteLimitedText>(Edit1, EventEditorForm::kTitleBytes);
    memoLimit_ = std::make_unique<ByteLimitedText>(Memo1, EventEditorForm::kDescriptionBytes,
                                                   StoredForm::Lines);

    BitBtn4 = new wxButton(this, wxID_ANY, "Stampa", wxPoint(40, 224), wxSize(75, 25));
    BitBtn4->Hide();
    BitBtn1 = new wxButton(this, wxID_ANY, "Elimina", wxPoint(136, 224), wxSize(75, 25));
    BitBtn2 = new wxButton(this, wxID_ANY, "Annulla", wxPoint(232, 224), wxSize(75, 25));
    BitBtn3 = new wxButton(this, wxID_ANY, "OK", wxPoint(320, 224), wxSize(75, 25));
    // Enter in a field is OK.
    BitBtn3->SetDefault();

    durata->OnChange = [this](int minutes) {
        if (mirroring_) return;
        form_.SetDuration(minutes);
        Mirror();
    };
    SpinEdit1->OnChange = [this](int minutes) {
        if (mirroring_) return;
        form_.SetAdvance(minutes);
        Mirror();
    };
    CheckBox1->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        form_.SetDone(event.IsChecked());
        Mirror();
    });
    CheckBox2->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        form_.SetNotify(event.IsChecked());
        Mirror();
    });
    BitBtn1->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(kModalAbort); });
    BitBtn2->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(kModalCancel); });
    BitBtn3->Bind(wxEVT_BUTTON, &EventEditorWindow::BitBtn3Click, this);
    // Pressing OK moves the focus to it, which finishes the field being typed before the click:
    // the form is told first what the dialog showed.
    BitBtn3->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        if (BitBtn3->IsEnabled()) form_.OkPressed();
        event.Skip();
    });
    CancelOnEscapeAndClose(*this, kModalCancel);
    // FormActivate: the dialog takes the focus.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown()) Edit1->SetFocus();
        event.Skip();
    });
    Mirror();
}

wxStaticText* EventEditorWindow::AddLabel(const char* text, int x, int y) {
    auto* label = new wxStaticText(this, wxID_ANY, ToWx(text), wxPoint(x, y));
    label->SetForegroundColour(*wxBLACK);
    label->SetFont(labelFont_);
    return label;
}

wxTextCtrl* EventEditorWindow::AddEdit(EventField field, int x, int y, int width, int height,
                                       long style) {
    auto* edit = new wxTextCtrl(this, wxID_ANY, "", wxPoint(x, y), wxSize(width, height), style);
    edit->Bind(wxEVT_TEXT, [this, edit, field](wxCommandEvent& event) {
        event.Skip();
        if (mirroring_) return;
        form_.TypeText(field, FromWx(edit->GetValue()));
        // Only the limits of the descriptions change what was typed.
        if (field == EventField::Title || field == EventField::Description) Mirror();
    });
    edit->Bind(wxEVT_SET_FOCUS, [this, field](wxFocusEvent& event) {
        event.Skip();
        form_.EnterField(field);
    });
    edit->Bind(wxEVT_KILL_FOCUS, [this, field](wxFocusEvent& event) {
        event.Skip();
        form_.LeaveField(field);
        Mirror();
    });
    return edit;
}

void EventEditorWindow::Mirror() {
    const EventEditorFields& f = form_.Fields();
    mirroring_ = true;
    MirrorText(data_inizio, f.data_inizio);
    MirrorText(ora_inizio, f.ora_inizio);
    MirrorText(ora_termine, f.ora_termine);
    MirrorText(data_termine, f.data_termine);
    if (durata->Value() != f.durata) durata->SetValue(f.durata);
    if (SpinEdit1->Value() != f.SpinEdit1) SpinEdit1->SetValue(f.SpinEdit1);
    if (Label6->GetLabel() != ToWx(f.Label6)) Label6->SetLabel(ToWx(f.Label6));
    if (Label10->GetLabel() != ToWx(f.Label10)) Label10->SetLabel(ToWx(f.Label10));
    CheckBox1->SetValue(f.CheckBox1);
    CheckBox2->SetValue(f.CheckBox2);
    CheckBox2->Enable(f.notifyEnabled);
    // The dialog's black text would make it look enabled.
    CheckBox2->SetForegroundColour(
        f.notifyEnabled ? *wxBLACK : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    MirrorText(Edit1, f.Edit1);
    MirrorText(Memo1, f.Memo1);
    BitBtn1->Enable(f.deleteEnabled);
    BitBtn3->Enable(f.okEnabled);
    mirroring_ = false;
}

void EventEditorWindow::BitBtn3Click(wxCommandEvent&) {
    const bool close = form_.BitBtn3Click();
    Mirror();
    if (close) Finish(kModalOk);
}

void EventEditorWindow::Finish(int result) {
    FinishModal(*this, result);
}

}  // namespace agendix
