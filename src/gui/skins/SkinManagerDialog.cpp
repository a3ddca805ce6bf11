/*
 * Builds the skin manager's modal window and serves as the SkinManagerForm's view. The constructor
 * lays out the list, buttons and trash link, binds each event to a form handler, and registers the
 * window with SetView; the destructor unregisters it. The form calls back through ListChanged to
 * rebuild the rows, ChooseSkinFile to ask for a package, and CloseWindow to end the modal loop.
 * ShowSkinManager prepares the form, runs the loop and returns the form's Result. While
 * ListChanged refills the list, the refilling_ flag stops the list's own selection events from
 * writing the form's Selected.
 */
#include "gui/skins/SkinManagerDialog.h"

#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/stdpaths.h>

#include "core/text/Translate.h"
#include "gui/sync/AccountDialog.h"
#include "gui/trash/TrashDialog.h"
#include "gui/ui/TextConversion.h"
#include "gui/ui/TitleAnimation.h"

namespace agendix {

namespace {

// Packages dropped on the window go to the form once the drop is over.
class SkinDropTarget final : public wxFileDropTarget {
  public:
    SkinDropTarget(wxWindow* window, SkinManagerForm& form) : window_(window), form_(form) {}
    // The names are copied into the lambda because they belong to the drop event. DropFiles is
    // deferred with CallAfter so the form handles the paths only after the drop has ended.
    // Returning true accepts the drop before the form has looked at the paths.
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        std::vector<std::string> paths;
        for (const wxString& name : names) paths.push_back(FromWx(name));
        SkinManagerForm* form = &form_;
        window_->CallAfter([form, paths] { form->DropFiles(paths); });
        return true;
    }

  private:
    wxWindow* window_;
    SkinManagerForm& form_;
};

}  // namespace

SkinManagerDialog::SkinManagerDialog(wxWindow* parent, SkinManagerForm& form,
                                     const std::string& skinFolder)
    : SkinnedDialog(parent, Tr(SkinManagerForm::kCaption),
                    wxSize(SkinManagerForm::kClientWidth, SkinManagerForm::kClientHeight)),
      form_(form) {
    // Creation handler.
    SetSkinFolder(skinFolder);
    SetCaption(Tr(SkinManagerForm::kCaption));
    SetFrameButtons(fbClose);
    SetAnimatedIcons(ProgramAnimations());
    SetAnimated(false);
    SetFont(wxFont(wxFontInfo(9)));
    mover.Magnetic = true;
    mover.Resizable = false;

    // The list has 10-pixel side margins (width kClientWidth - 20) and starts at y 26, below the
    // caption. Single selection matches the form's single Selected index.
    skinList = new wxListCtrl(this, wxID_ANY, wxPoint(10, 26),
                              wxSize(SkinManagerForm::kClientWidth - 20, 204),
                              wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SIMPLE);
    // There is one column per kSkinColumns entry. ListChanged fills the first from the row's
    // Caption and the others from SubItems.
    for (std::size_t k = 0; k < kSkinColumns.size(); ++k)
        skinList->AppendColumn(ToWx(Tr(kSkinColumns[k].Caption)), wxLIST_FORMAT_LEFT,
                               kSkinColumns[k].Width);

    // The button row starts at y 236, which is the list's top (26) plus its height (204) plus 6.
    // "Set default" ends at kClientWidth - 134, 4 pixels before "Remove skin", which ends 10
    // pixels from the right edge.
    const int buttonsTop = 236;
    addButton = new wxButton(this, wxID_ANY, ToWx(Tr("Add new skin")), wxPoint(10, buttonsTop),
                             wxSize(120, 26));
    setDefaultButton =
        new wxButton(this, wxID_ANY, ToWx(Tr("Set default")),
                     wxPoint(SkinManagerForm::kClientWidth - 250, buttonsTop), wxSize(116, 26));
    removeButton =
        new wxButton(this, wxID_ANY, ToWx(Tr("Remove skin")),
                     wxPoint(SkinManagerForm::kClientWidth - 130, buttonsTop), wxSize(120, 26));
    accountButton = new wxButton(this, wxID_ANY, ToWx(Tr("Sync account...")),
                                 wxPoint(140, buttonsTop), wxSize(120, 26));
    // The link's address is never opened, because the hyperlink handler below does not skip the
    // event.
    trashLink = new wxGenericHyperlinkCtrl(this, wxID_ANY, ToWx(Tr(TrashForm::kCaption)),
                                           "agendix:trash", wxPoint(12, buttonsTop + 36));
    trashLink->SetToolTip(ToWx(Tr(TrashForm::kCaption)));
    skinFolder_ = skinFolder;

    skinList->Bind(wxEVT_LIST_COL_CLICK,
                   [this](wxListEvent& event) { form_.OnColumnClick(event.GetColumn()); });
    skinList->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
        // Outside a refill, a user's selection or deselection sets the form's Selected, or -1 when
        // the row is deselected.
        if (!refilling_) form_.Selected = static_cast<int>(event.GetIndex());
    });
    skinList->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) {
        if (!refilling_) form_.Selected = -1;
    });
    // Enter or a double click selects the row and asks the form to make it current, as "Set
    // default" does.
    skinList->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
        form_.Selected = static_cast<int>(event.GetIndex());
        form_.OnSetDefault();
    });
    addButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { form_.OnAddSkin(); });
    setDefaultButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { form_.OnSetDefault(); });
    removeButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { form_.OnRemoveSkin(); });
    // The account window and the trash window both work on the program folder, which ProgramFolder
    // derives from skinFolder_.
    accountButton->Bind(wxEVT_BUTTON,
                        [this](wxCommandEvent&) { ShowAccountDialog(this, ProgramFolder()); });
    // Not skipped: the link opens the window, never a browser.
    trashLink->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) {
        ShowTrashDialog(this, ProgramFolder(), form_.AfterRestore);
    });

    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
        // Activation handler: the list is read again each time.
        if (event.GetActive()) form_.OnActivate();
        event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // While the window is modal, closing it ends the loop with wxID_CANCEL, so ShowModal
        // returns. Otherwise the default close handling runs.
        if (IsModal())
            EndModal(wxID_CANCEL);
        else
            event.Skip();
    });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && IsModal()) {
            EndModal(wxID_CANCEL);
        } else if (event.GetKeyCode() == WXK_SPACE && !event.HasAnyModifiers() &&
                   wxWindow::FindFocus() == skinList) {
            // Space picks a row; Enter, a double click or "Set default" makes it current (the
            // list would take Space for Enter).
            SelectFocusedRow();
        } else {
            event.Skip();
        }
    });

    // The list is its own window and takes its own drops, so it needs a target as well as the
    // dialog.
    SetDropTarget(new SkinDropTarget(this, form_));
    skinList->SetDropTarget(new SkinDropTarget(this, form_));
    // The form is given the view only after every control that ListChanged touches exists.
    form_.SetView(this);
}

SkinManagerDialog::~SkinManagerDialog() {
    // The form must not call back into a window that is being destroyed.
    form_.SetView(nullptr);
}

int SkinManagerDialog::ShowSkinManager() {
    form_.BeginShowing();
    form_.OnActivate();
    CentreOnScreen();
    // The keys go to the rows, not to the list's frame around them.
    CallAfter([this] { RowsWindow()->SetFocus(); });
    ShowModal();
    // The form's Result is read once the modal loop returns.
    return form_.Result;
}

bool SkinManagerDialog::ChooseSkinFile(std::string& path) {
    // The first dialog opens on the user's desktop. Later dialogs open in the folder of the last
    // accepted file.
    if (lastFolder_.empty())
        lastFolder_ = FromWx(wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Desktop));
    wxFileDialog dialog(this, ToWx(Tr("Add new skin")), ToWx(lastFolder_), wxEmptyString,
                        ToWx(Tr("Agendix skins (*.agx)|*.agx")), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // On cancel, path is left unchanged and false is returned.
    if (dialog.ShowModal() != wxID_OK) return false;
    path = FromWx(dialog.GetPath());
    lastFolder_ = FromWx(dialog.GetDirectory());
    return true;
}

void SkinManagerDialog::ListChanged() {
    // The list mirrors the form; its own selection events must not change the form meanwhile.
    refilling_ = true;
    // Freeze and Thaw keep the list from redrawing after every inserted row.
    skinList->Freeze();
    skinList->DeleteAllItems();
    const wxFont normal = skinList->GetFont();
    const wxFont bold = normal.Bold();
    for (std::size_t k = 0; k < form_.Rows.size(); ++k) {
        const SkinRow& row = form_.Rows[k];
        const long item = skinList->InsertItem(static_cast<long>(k), ToWx(row.Caption));
        // Column c shows SubItems[c - 1]. For example, with three columns, columns 1 and 2 take
        // SubItems[0] and SubItems[1].
        for (int column = 1; column < static_cast<int>(kSkinColumns.size()); ++column)
            skinList->SetItem(item, column, ToWx(row.SubItems[column - 1]));
        // The active skin's row is drawn in bold.
        skinList->SetItemFont(item, form_.IsActiveRow(row) ? bold : normal);
    }
    // A Selected index that is out of range, such as -1 or an index past a removed last row, falls
    // through to the focus-only branch.
    if (form_.Selected >= 0 && form_.Selected < skinList->GetItemCount()) {
        skinList->SetItemState(form_.Selected, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    } else if (skinList->GetItemCount() > 0) {
        // A row always has the keyboard's focus, marked on the screen, so that the arrows and
        // Space have a row to start from: the active skin's, as the list opens.
        long row = 0;
        // The last active row found wins; when no row is active, row 0 gets the focus.
        for (std::size_t k = 0; k < form_.Rows.size(); ++k)
            if (form_.IsActiveRow(form_.Rows[k])) row = static_cast<long>(k);
        skinList->SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    }
    skinList->Thaw();
    refilling_ = false;
}

std::string SkinManagerDialog::ProgramFolder() const {
    // The skin folder is the program folder's "current/".
    std::string appDir = skinFolder_;
    // For example, "/home/u/agendix/current/" becomes "/home/u/agendix/", keeping its trailing
    // slash so that "current/" can be appended again. A folder without that ending is returned
    // unchanged.
    if (appDir.size() >= 8 && appDir.ends_with("current/")) appDir.resize(appDir.size() - 8);
    return appDir;
}

wxWindow* SkinManagerDialog::RowsWindow() const {
    // The child is looked up by the generic list's class name. Where no such child exists, the
    // list itself takes the focus.
    for (wxWindow* child : skinList->GetChildren())
        if (child->IsKindOf(wxClassInfo::FindClass("wxListMainWindow"))) return child;
    return skinList;
}

void SkinManagerDialog::SelectFocusedRow() {
    long row = skinList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    // When no row has the focus, the first row is used. An empty list returns without selecting
    // anything.
    if (row < 0 && skinList->GetItemCount() > 0) row = 0;
    if (row < 0) return;
    skinList->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    skinList->EnsureVisible(row);
    // The form's Selected is set directly, since SetItemState may not raise a selection event
    // here.
    form_.Selected = static_cast<int>(row);
}

void SkinManagerDialog::CloseWindow() {
    // Outside a modal loop this does nothing. Inside one, it ends the loop with wxID_OK.
    if (IsModal()) EndModal(wxID_OK);
}

}  // namespace agendix
