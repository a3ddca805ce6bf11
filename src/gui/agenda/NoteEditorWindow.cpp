/*
 * Builds the skinned note dialog for a NoteEditorForm: one multiline text control filled from
 * form_.Text, with Cancel and OK buttons. Only OK writes the edited text back to form_.Text, then
 * ends the modal loop with kModalOk. Cancel and the handling set up by CancelOnEscapeAndClose end
 * it with kModalCancel and leave the form unchanged. Each window serves one showing; AgendaWindows
 * builds a new one every time.
 */
#include "gui/agenda/NoteEditorWindow.h"

#include "core/agenda/EventEditorForm.h"
#include "core/text/Translate.h"
#include "gui/ui/ModalWindow.h"
#include "gui/ui/TextConversion.h"
#include "gui/ui/TitleAnimation.h"

namespace agendix {

NoteEditorWindow::NoteEditorWindow(wxWindow* parent, NoteEditorForm& form,
                                   const std::string& skinFolder)
    : SkinnedDialog(parent, Tr(NoteEditorForm::kCaption),
                    wxSize(NoteEditorForm::kClientSize.Width, NoteEditorForm::kClientSize.Height)),
      form_(form) {
    // Creation handler.
    SetSkinFolder(skinFolder);
    SetBlink(false);
    SetCaption(Tr(NoteEditorForm::kCaption));
    SetFrameButtons(0);
    SetAnimatedIcons(ProgramAnimations());
    SetAnimated(false);
    SetFont(wxFont(wxFontInfo(8)));
    // The smallest size it can be shrunk to.
    SetMinSize(wxSize(NoteEditorForm::kMinimumSize.Width, NoteEditorForm::kMinimumSize.Height));
    // The window is placed at the form's fixed position; its controls use fixed pixel positions
    // inside kClientSize.
    SetPosition(wxPoint(NoteEditorForm::kPosition.X, NoteEditorForm::kPosition.Y));

    // The text is copied from the form only here, at creation; the control alone holds the user's
    // edits until OK.
    textEdit = new wxTextCtrl(this, wxID_ANY, ToWx(form_.Text), wxPoint(8, 24), wxSize(392, 185),
                              wxTE_MULTILINE | wxVSCROLL);
    cancelButton =
        new wxButton(this, wxID_ANY, ToWx(Tr("&Cancel")), wxPoint(232, 213), wxSize(75, 25));
    okButton = new wxButton(this, wxID_ANY, ToWx(Tr("&OK")), wxPoint(312, 213), wxSize(75, 25));
    okButton->SetDefault();  // Enter in the memo still starts a new line

    cancelButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(kModalCancel); });
    okButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The text is read when OK is pressed, so a cancelled edit never reaches the form.
        form_.Text = FromWx(textEdit->GetValue());
        Finish(kModalOk);
    });
    CancelOnEscapeAndClose(*this, kModalCancel);
    // On showing, the notes have the focus.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        // Focus goes to the notes only when the window is shown, not when it is hidden; Skip lets
        // the base class handle the event too.
        if (event.IsShown()) textEdit->SetFocus();
        event.Skip();
    });
}

void NoteEditorWindow::Finish(int result) {
    FinishModal(*this, result);
}

}  // namespace agendix
