#include "agenda/popupwindow.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>

#include "app/ProgramIcon.h"
#include "ui/imganimations.h"

namespace agendix {

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 171;
const wxPoint kScreenPosition(224, 146);

// True while a modal window of the program (an editor, a dialog) is open.
bool AnyModalWindow() {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog && dialog->IsModal()) return true;
    }
    return false;
}

}  // namespace

// Counts the modal windows open now, plain message boxes and file dialogs included, which do not
// all show among the toolkit's top-level windows.
class ReminderWindow::ModalCount final : public wxModalDialogHook {
  public:
    explicit ModalCount(const wxDialog* own) : own_(own) { Register(); }
    ~ModalCount() override { Unregister(); }
    int Open() const { return open_; }

  protected:
    int Enter(wxDialog* dialog) override {
        if (dialog != own_) ++open_;
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        if (dialog != own_ && open_ > 0) --open_;
    }

  private:
    const wxDialog* own_;
    int open_ = 0;
};

Tpopupwindow::Tpopupwindow(wxWindow* parent, const std::string& skinFolder)
    : TIformDialog(parent, kAlertCaption, wxSize(kWidth, kHeight), wxSTAY_ON_TOP) {
    // Creation handler: the frame.
    SetSkinpath(skinFolder);
    SetBlink(true);
    SetCaption(kAlertCaption);
    SetFrameButtons(0);
    SetAnimatedIcons(ProgramAnimations());
    SetAnimated(false);
    SetIcons(ProgramIcons());
    SetPosition(kScreenPosition);

    ListBox1 = new wxListBox(this, wxID_ANY, wxPoint(8, 24), wxSize(344, 105));
    // Display only: it takes neither the focus nor a selection (a disabled list would grey the
    // text out).
    ListBox1->DisableFocusFromKeyboard();
    ListBox1->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { ListBox1->SetSelection(wxNOT_FOUND); });
    wxFont font(wxFontInfo().FaceName("Arial"));
    font.SetPixelSize(wxSize(0, 15));
    ListBox1->SetFont(font);

    BitBtn1 = new wxButton(this, wxID_OK, "OK", wxPoint(64, 136), wxSize(75, 25));
    BitBtn2 = new wxButton(this, wxID_CANCEL, "Annulla", wxPoint(208, 136), wxSize(75, 25));
    BitBtn1->SetDefault();
    SetEscapeId(wxID_CANCEL);

    Bind(wxEVT_SHOW, &Tpopupwindow::FormShow, this);
}

bool Tpopupwindow::ShowAlert(const std::vector<std::string>& lines) {
    ListBox1->Clear();
    for (const std::string& line : lines) ListBox1->Append(wxString::FromUTF8(line.c_str()));
    SetPosition(kScreenPosition);
    BitBtn1->SetFocus();
    return ShowModal() == wxID_OK;
}

void Tpopupwindow::FormShow(wxShowEvent& event) {
    // Above every other window, keeping position and size (wxSTAY_ON_TOP from creation).
    if (event.IsShown()) Raise();
    event.Skip();
}

ReminderWindow::ReminderWindow(const std::string& appDir, TEvent_editor& days, wxWindow* mainWindow,
                               std::function<void(const AlertTarget&)> openEvent,
                               const Clock& clock, const RegionalSettings& regional)
    : openEvent_(std::move(openEvent)),
      window_(new Tpopupwindow(mainWindow, appDir + "current/")),
      modalCount_(std::make_unique<ModalCount>(window_)),
      form_(std::make_unique<TPopupForm>(days, static_cast<PopupView&>(*this), clock, regional)) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { form_->Timer1Timer(); });
    form_->FormCreate();
}

ReminderWindow::~ReminderWindow() {
    timer_.Stop();
    window_->Destroy();
}

bool ReminderWindow::AlertVisible() const {
    return window_->IsShown();
}

bool ReminderWindow::MainIsActiveForm() const {
    if (mainIsActive_) return mainIsActive_();
    return modalCount_->Open() == 0 && !AnyModalWindow();
}

bool ReminderWindow::ShowAlert(const std::vector<std::string>& lines) {
    return window_->ShowAlert(lines);
}

void ReminderWindow::RequestOpen(const AlertTarget& target) {
    if (!openEvent_) return;
    // Posted, so that the main window opens the editor after this check has ended.
    auto open = [openEvent = openEvent_, target] { openEvent(target); };
    if (wxTheApp)
        wxTheApp->CallAfter(open);
    else
        open();
}

void ReminderWindow::SetTimer(bool enabled, int milliseconds) {
    if (!enabled) {
        timer_.Stop();
        return;
    }
    if (!timer_.IsRunning() || timer_.GetInterval() != milliseconds) timer_.Start(milliseconds);
}

}  // namespace agendix
