/*
 * Builds the trash window over a TrashForm and serves as its view. The constructor lays out a
 * two-column list, a message line and the Restore and Close buttons, binds list activation and
 * Restore to the form's Select and OnRestore, and registers the window with SetView; the
 * destructor clears it. Run asks the form to Fill, which reaches the window through ListChanged,
 * then runs the modal loop. ListChanged rebuilds the rows from the form, reselects its row and
 * shows its Message.
 */
#include "gui/trash/TrashDialog.h"

#include "core/text/Translate.h"
#include "gui/ui/ModalWindow.h"
#include "gui/ui/TextConversion.h"
#include "gui/ui/TitleAnimation.h"

namespace agendix {

namespace {

constexpr int kMargin = 10;
constexpr int kListTop = 26;
constexpr int kListHeight = 190;
// The button row sits 36 pixels above the window's bottom edge.
constexpr int kButtonsTop = TrashForm::kClientHeight - 36;
constexpr int kDeletedWidth = 120;

}  // namespace

TrashDialog::TrashDialog(wxWindow* parent, TrashForm& form, const std::string& skinFolder)
    : SkinnedDialog(parent, Tr(TrashForm::kCaption),
                    wxSize(TrashForm::kClientWidth, TrashForm::kClientHeight)),
      form_(form) {
    SetSkinFolder(skinFolder);
    SetBlink(false);
    SetCaption(Tr(TrashForm::kCaption));
    SetFrameButtons(fbClose);
    SetAnimatedIcons(ProgramAnimations());
    SetAnimated(false);
    SetFont(wxFont(wxFontInfo(9)));

    const int width = TrashForm::kClientWidth - 2 * kMargin;
    itemList =
        new wxListCtrl(this, wxID_ANY, wxPoint(kMargin, kListTop), wxSize(width, kListHeight),
                       wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SIMPLE);
    // The title column takes the width left after the deleted column, less 4 pixels.
    itemList->AppendColumn(ToWx(Tr(TrashForm::kTitleColumn)), wxLIST_FORMAT_LEFT,
                           width - kDeletedWidth - 4);
    itemList->AppendColumn(ToWx(Tr(TrashForm::kDeletedColumn)), wxLIST_FORMAT_LEFT, kDeletedWidth);
    // The message fills the gap from 6 pixels below the list to 4 pixels above the buttons.
    messageLabel = new wxStaticText(this, wxID_ANY, wxEmptyString,
                                    wxPoint(kMargin, kListTop + kListHeight + 6),
                                    wxSize(width, kButtonsTop - kListTop - kListHeight - 10));
    restoreButton =
        new wxButton(this, wxID_ANY, ToWx(TrContext("trash", "Restore")),
                     wxPoint(TrashForm::kClientWidth - 200, kButtonsTop), wxSize(95, 26));
    closeButton = new wxButton(this, wxID_ANY, ToWx(Tr("Close")),
                               wxPoint(TrashForm::kClientWidth - 100, kButtonsTop), wxSize(90, 26));
    restoreButton->SetDefault();

    itemList->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
        if (!refilling_) form_.Select(static_cast<int>(event.GetIndex()));
        // Restore is enabled again after every selection change, even during a refill, so it
        // follows CanRestore.
        restoreButton->Enable(form_.CanRestore());
    });
    itemList->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) {
        if (!refilling_) form_.Select(-1);
        restoreButton->Enable(form_.CanRestore());
    });
    // Enter (or a double click) on a row restores it.
    itemList->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
        // Activation selects the row before restoring it, so Enter works even when the form has
        // not yet seen the selection.
        form_.Select(static_cast<int>(event.GetIndex()));
        form_.OnRestore();
    });
    restoreButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { form_.OnRestore(); });
    closeButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FinishModal(*this, wxID_CANCEL); });
    CancelOnEscapeAndClose(*this, wxID_CANCEL);
    form_.SetView(this);
    if (parent) CentreOnParent();
}

TrashDialog::~TrashDialog() {
    form_.SetView(nullptr);
}

void TrashDialog::Run() {
    form_.Fill();
    // With a parent, the constructor has already centred the window on it.
    if (!GetParent()) CentreOnScreen();
    // The rows are focused after ShowModal has shown the window, so the keys reach the rows rather
    // than the list's frame.
    CallAfter([this] { RowsWindow()->SetFocus(); });
    ShowModal();
}

void TrashDialog::ListChanged() {
    // The list mirrors the form; its own selection events must not change the form meanwhile.
    refilling_ = true;
    itemList->Freeze();
    itemList->DeleteAllItems();
    for (std::size_t k = 0; k < form_.Rows.size(); ++k) {
        const long item = itemList->InsertItem(static_cast<long>(k), ToWx(form_.Rows[k].title));
        itemList->SetItem(item, 1, ToWx(form_.Rows[k].deleted));
    }
    if (form_.CanRestore()) {
        // When the form can restore, its Selected row is selected, focused and scrolled into view.
        itemList->SetItemState(form_.Selected, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        itemList->EnsureVisible(form_.Selected);
    }
    itemList->Thaw();
    refilling_ = false;
    // The message is read from the form after each refill and wrapped to the list's width.
    messageLabel->SetLabel(ToWx(form_.Message));
    messageLabel->Wrap(TrashForm::kClientWidth - 2 * kMargin);
    // The keys must keep a place to go when Restore has nothing left to restore.
    if (!form_.CanRestore() && wxWindow::FindFocus() == restoreButton) closeButton->SetFocus();
    // Restore is disabled when the form has nothing it can restore.
    restoreButton->Enable(form_.CanRestore());
}

wxWindow* TrashDialog::RowsWindow() const {
    // The generic list's inner window is found by class name; otherwise the list itself is used.
    for (wxWindow* child : itemList->GetChildren())
        if (child->IsKindOf(wxClassInfo::FindClass("wxListMainWindow"))) return child;
    return itemList;
}

void ShowTrashDialog(wxWindow* parent, const std::string& appDir,
                     const std::function<void()>& afterRestore) {
    TrashForm form(appDir);
    // The callback is passed on to the form, which holds it while the window is open.
    form.AfterRestore = afterRestore;
    // The form lives on the stack for as long as the modal window does.
    TrashDialog dialog(parent, form, appDir + "current/");
    dialog.Run();
}

}  // namespace agendix
