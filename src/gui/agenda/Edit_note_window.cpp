/*
 * Builds the skinned memo dialog for a MemoEditorForm. The text control starts with form_.Memo1,
 * and only OK copies the edited text back into the form before ending the modal loop with
 * kModalOk. Annulla and the handling set up by CancelOnEscapeAndClose end it with kModalCancel and
 * leave the form unchanged.
 */
#include "agenda/Edit_note_window.h"

#include "agenda/Edit_event_form.h"
#include "ui/ModalWindow.h"
#include "ui/TextConversion.h"
#include "ui/imganimations.h"

namespace agendix {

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
    // The window is placed at the form's fixed position; its controls below use fixed pixel
    // positions inside kClientSize.
    SetPosition(wxPoint(MemoEditorForm::kPosition.X, MemoEditorForm::kPosition.Y));

    // The memo's text is copied from the form only here, at creation.
    Memo1 = new wxTextCtrl(this, wxID_ANY, ToWx(form_.Memo1), wxPoint(8, 24), wxSize(392, 185),
                           wxTE_MULTILINE | wxVSCROLL);
    BitBtn1 = new wxButton(this, wxID_ANY, "&Annulla", wxPoint(232, 213), wxSize(75, 25));
    BitBtn2 = new wxButton(this, wxID_ANY, "&OK", wxPoint(312, 213), wxSize(75, 25));
    BitBtn2->SetDefault();  // Enter in the memo still starts a new line

    BitBtn1->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(kModalCancel); });
    BitBtn2->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The text is read at the moment OK is pressed; nothing reaches the form while typing.
        form_.Memo1 = FromWx(Memo1->GetValue());
        Finish(kModalOk);
    });
    CancelOnEscapeAndClose(*this, kModalCancel);
    // FormActivate: the memo is the active control.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        // Focus is set only when the window is shown, not when it is hidden; Skip lets the base
        // class handle the event too.
        if (event.IsShown()) Memo1->SetFocus();
        event.Skip();
    });
}

void TMemo_editor::Finish(int result) {
    FinishModal(*this, result);
}

}  // namespace agendix
