#include "agenda/Edit_note_window.h"

#include "agenda/Edit_event_form.h"
#include "ui/imganimations.h"

namespace agendix {

namespace {

// Texts are UTF-8; notes that are not (written by an older program) show as Latin-1, so that OK
// does not store an empty memo over them.
wxString Text(const std::string& text) {
    const wxString utf8 = wxString::FromUTF8(text.data(), text.size());
    if (utf8.empty() && !text.empty()) return wxString(text.data(), wxConvISO8859_1, text.size());
    return utf8;
}

}  // namespace

TMemo_editor::TMemo_editor(wxWindow* parent, MemoEditorForm& form, const std::string& skinFolder)
    : TIformDialog(parent, MemoEditorForm::kCaption,
                   wxSize(MemoEditorForm::kClientSize.Width, MemoEditorForm::kClientSize.Height)),
      form_(form) {
    // creazione
    SetSkinpath(skinFolder);
    SetBlink(false);
    SetCaption(MemoEditorForm::kCaption);
    SetFrameButtons(0);
    SetAnimatedIcons(ProgramAnimations());
    SetAnimated(false);
    SetFont(wxFont(wxFontInfo(8)));
    // Panel1ConstrainedResize
    SetMinSize(wxSize(MemoEditorForm::kMinimumSize.Width, MemoEditorForm::kMinimumSize.Height));
    SetPosition(wxPoint(MemoEditorForm::kPosition.X, MemoEditorForm::kPosition.Y));

    Memo1 = new wxTextCtrl(this, wxID_ANY, Text(form_.Memo1), wxPoint(8, 24), wxSize(392, 185),
                           wxTE_MULTILINE | wxVSCROLL);
    BitBtn1 = new wxButton(this, wxID_ANY, "&Annulla", wxPoint(232, 213), wxSize(75, 25));
    BitBtn2 = new wxButton(this, wxID_ANY, "&OK", wxPoint(312, 213), wxSize(75, 25));
    BitBtn2->SetDefault();  // Enter in the memo still starts a new line

    BitBtn1->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(kModalCancel); });
    BitBtn2->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        form_.Memo1 = Memo1->GetValue().utf8_string();
        Finish(kModalOk);
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (IsModal())
            Finish(kModalCancel);
        else
            event.Skip();
    });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            Finish(kModalCancel);
        else
            event.Skip();
    });
    // FormActivate: the memo is the active control.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown()) Memo1->SetFocus();
        event.Skip();
    });
}

void TMemo_editor::Finish(int result) {
    if (IsModal())
        EndModal(result);
    else
        SetReturnCode(result);
}

}  // namespace agendix
