#include "gui/agenda/NoteEditorWindow.h"

#include "core/agenda/EventEditorForm.h"
#include "gui/ui/ModalWindow.h"
#include "gui/ui/TextConversion.h"
#include "gui/ui/TitleAnimation.h"

namespace agendix {

NoteEditorWindow::NoteEditorWindow(wxWindow* parent, NoteEditorForm& form,
                                   const std::string& skinFolder)
    : SkinnedDialog(parent, NoteEditorForm::kCaption,
                    wxSize(NoteEditorForm::kClientSize.Width, NoteEditorForm::kClientSize.Height)),
      form_(form) {
    // creazione
    SetSkinpath(skinFolder);
    SetBlink(false);
    SetCaption(NoteEditorForm::kCaption);
    SetFrameButtons(0);
    SetAnimatedIcons(ProgramAnimations());
    SetAnimated(false);
    SetFont(wxFont(wxFontInfo(8)));
    // Panel1ConstrainedResize
    SetMinSize(wxSize(NoteEditorForm::kMinimumSize.Width, NoteEditorForm::kMinimumSize.Height));
    SetPosition(wxPoint(NoteEditorForm::kPosition.X, NoteEditorForm::kPosition.Y));

    Memo1 = new wxTextCtrl(this, wxID_ANY, ToWx(form_.Memo1), wxPoint(8, 24), wxSize(392, 185),
                           wxTE_MULTILINE | wxVSCROLL);
    BitBtn1 = new wxButton(this, wxID_ANY, "&Annulla", wxPoint(232, 213), wxSize(75, 25));
    BitBtn2 = new wxButton(this, wxID_ANY, "&OK", wxPoint(312, 213), wxSize(75, 25));
    BitBtn2->SetDefault();  // Enter in the memo still starts a new line

    BitBtn1->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(kModalCancel); });
    BitBtn2->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        form_.Memo1 = FromWx(Memo1->GetValue());
        Finish(kModalOk);
    });
    CancelOnEscapeAndClose(*this, kModalCancel);
    // FormActivate: the memo is the active control.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown()) Memo1->SetFocus();
        event.Skip();
    });
}

void NoteEditorWindow::Finish(int result) {
    FinishModal(*this, result);
}

}  // namespace agendix
