/*
 * Builds the sync account window over an AccountForm. The constructor places labelled controls on
 * a 28-pixel row grid, copies the form's values into them and binds the buttons. OK copies the
 * controls back into the form, asks the form to Save, and keeps the window open with the returned
 * text whenever that text is not empty. Confirm first asks the form to confirm held deletions and
 * then takes the OK path. ShowAccountDialog keeps the password store, form and window on the stack
 * for one modal run.
 */
#include "gui/sync/AccountDialog.h"

#include "core/text/Translate.h"
#include "gui/ui/ModalWindow.h"
#include "gui/ui/TextConversion.h"
#include "gui/ui/TitleAnimation.h"

namespace agendix {

namespace {

// The layout constants are in pixels: kLabel is the labels' x, kField the fields' x and kRight
// their right edge; rows start at kTop and are kRow apart.
constexpr int kWidth = 460;
constexpr int kHeight = 330;
constexpr int kLabel = 12;
constexpr int kField = 130;
constexpr int kRight = 448;
constexpr int kRow = 28;
constexpr int kTop = 28;

int RowTop(int row) {
    // For example, RowTop(3) = 28 + 3 * 28 = 112.
    return kTop + row * kRow;
}

// The guard's words take two or three lines: the window grows for them.
int HeldExtra(const AccountForm& form) {
    // Fifty-six extra pixels are added when any collection is held; otherwise nothing.
    return form.Held().empty() ? 0 : 2 * kRow;
}

}  // namespace

// The window is 330 pixels high, or 386 when the form holds a collection.
AccountDialog::AccountDialog(wxWindow* parent, AccountForm& form, const std::string& skinFolder)
    : SkinnedDialog(parent, Tr("Sync account"), wxSize(kWidth, kHeight + HeldExtra(form))),
      form_(form) {
    SetSkinFolder(skinFolder);
    SetBlink(false);
    SetCaption(Tr("Sync account"));
    SetFrameButtons(fbClose);
    SetAnimatedIcons(ProgramAnimations());
    SetAnimated(false);
    SetFont(wxFont(wxFontInfo(9)));

    auto label = [this](const std::string& caption, int row) {
        new wxStaticText(this, wxID_ANY, ToWx(caption), wxPoint(kLabel, RowTop(row) + 4));
    };
    auto field = [this](int row, long style = 0) {
        return new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxPoint(kField, RowTop(row)),
                              wxSize(kRight - kField, 23), style);
    };
    label(Tr("Server address"), 0);
    urlEdit_ = field(0);
    label(Tr("User"), 1);
    userEdit_ = field(1);
    label(Tr("Password"), 2);
    passwordEdit_ = field(2, wxTE_PASSWORD);
    plainHttpBox_ = new wxCheckBox(this, wxID_ANY, ToWx(Tr("Allow plain http (unencrypted)")),
                                   wxPoint(kField, RowTop(3) + 2));
    label(Tr("Collections"), 4);
    // The collection list covers rows 4 and 5: it starts at 140 and is 66 high, so it ends at 206.
    // The choice therefore sits at RowTop(6) + 12 = 208 to clear it.
    collectionList_ = new wxCheckListBox(this, wxID_ANY, wxPoint(kField, RowTop(4)),
                                         wxSize(kRight - kField, 2 * kRow + 10));
    label(Tr("New events go to"), 6);
    newEventsChoice_ =
        new wxChoice(this, wxID_ANY, wxPoint(kField, RowTop(6) + 12), wxSize(kRight - kField, -1));
    const std::vector<HeldCollection> held = form_.Held();
    const int extra = HeldExtra(form_);
    // The message label grows by the extra height, and the button row below moves down by the same
    // amount.
    messageLabel_ = new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(kLabel, RowTop(8)),
                                     wxSize(kRight - kLabel, 20 + extra));
    confirmButton_ = new wxButton(this, wxID_ANY, ToWx(Tr("Confirm deletions")),
                                  wxPoint(kLabel, RowTop(9) + extra), wxSize(150, -1));
    // Only the first held collection's message is shown.
    if (held.empty()) {
        confirmButton_->Hide();
    } else {
        messageLabel_->SetLabel(ToWx(held.front().message));
        messageLabel_->Wrap(kRight - kLabel);
    }
    cancelButton_ = new wxButton(this, wxID_ANY, ToWx(Tr("Cancel")),
                                 wxPoint(kRight - 170, RowTop(9) + extra), wxSize(80, -1));
    okButton_ =
        new wxButton(this, wxID_ANY, "OK", wxPoint(kRight - 80, RowTop(9) + extra), wxSize(80, -1));
    okButton_->SetDefault();

    urlEdit_->ChangeValue(ToWx(form_.url));
    userEdit_->ChangeValue(ToWx(form_.user));
    plainHttpBox_->SetValue(form_.allowPlainHttp);
    // Entry 0 keeps new events here. Calendar n (from 1) follows at index n, which ControlsToForm
    // maps back to calendarUrls_[n - 1].
    newEventsChoice_->Append(ToWx(Tr("(keep them here)")));
    newEventsChoice_->SetSelection(0);
    for (const AccountCollection& c : form_.collections) {
        const wxString name = ToWx(c.displayName.empty() ? c.url : c.displayName);
        const int at = collectionList_->Append(name);
        collectionList_->Check(at, c.enabled);
        // Non-calendar collections can be checked for sync but cannot receive new events.
        if (c.kind != CollectionKind::Calendar) continue;
        calendarUrls_.push_back(c.url);
        newEventsChoice_->Append(name);
        // After push_back, the size is the new entry's index in the choice.
        if (c.url == form_.newEventsCalendar)
            newEventsChoice_->SetSelection(static_cast<int>(calendarUrls_.size()));
    }

    okButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    confirmButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnConfirm(); });
    cancelButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FinishModal(*this, wxID_CANCEL); });
    CancelOnEscapeAndClose(*this, wxID_CANCEL);
    if (parent) CentreOnParent();
}

void AccountDialog::ControlsToForm() {
    form_.url = FromWx(urlEdit_->GetValue());
    form_.user = FromWx(userEdit_->GetValue());
    form_.password = FromWx(passwordEdit_->GetValue());
    form_.allowPlainHttp = plainHttpBox_->GetValue();
    // Checklist entries were appended in the same order as the form's collections, so index i
    // matches in both.
    for (unsigned i = 0; i < form_.collections.size() && i < collectionList_->GetCount(); ++i)
        form_.collections[i].enabled = collectionList_->IsChecked(i);
    const int chosen = newEventsChoice_->GetSelection();
    // Entry 0 or no selection (-1) leaves newEventsCalendar empty.
    form_.newEventsCalendar = chosen > 0 && chosen <= static_cast<int>(calendarUrls_.size())
                                  ? calendarUrls_[chosen - 1]
                                  : std::string();
}

void AccountDialog::OnOk() {
    ControlsToForm();
    const std::string problem = form_.Save();
    // On failure the window stays open and the form's text replaces the message label, including
    // any held-collection message.
    if (!problem.empty()) {
        messageLabel_->SetLabel(ToWx(problem));
        return;
    }
    FinishModal(*this, wxID_OK);
}

void AccountDialog::OnConfirm() {
    // Only after the deletions are confirmed are the other fields saved, through OnOk.
    const std::string problem = form_.ConfirmDeletions();
    if (!problem.empty()) {
        messageLabel_->SetLabel(ToWx(problem));
        return;
    }
    OnOk();
}

bool AccountDialog::Run() {
    return ShowModal() == wxID_OK;
}

bool ShowAccountDialog(wxWindow* parent, const std::string& appDir) {
    PasswordStore passwords(appDir);
    AccountForm form(appDir, passwords);
    // The skin folder is the program folder's "current/", so appDir is expected to end with a
    // separator.
    AccountDialog dialog(parent, form, appDir + "current/");
    return dialog.Run();
}

}  // namespace agendix
