#include "gui/agenda/ReminderWindow.h"

#include <chrono>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>

#include "core/text/Translate.h"
#include "gui/app/ProgramIcon.h"
#include "gui/ui/TextConversion.h"
#include "gui/ui/TitleAnimation.h"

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

long long SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Counts the modal windows open now, plain message boxes and file dialogs included, which do not
// all show among the toolkit's top-level windows. One that opens withdraws the alert: the alert
// is never over a modal window, which would hold the keyboard under it.
class ReminderWindow::ModalCount final : public wxModalDialogHook {
  public:
    explicit ModalCount(ReminderDialog* own) : own_(own) { Register(); }
    ~ModalCount() override { Unregister(); }
    int Open() const { return open_; }

  protected:
    int Enter(wxDialog* dialog) override {
        if (dialog != own_) {
            ++open_;
            if (own_->AlertUp()) own_->Withdraw();
        }
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        if (dialog != own_ && open_ > 0) --open_;
    }

  private:
    ReminderDialog* own_;
    int open_ = 0;
};

ReminderDialog::ReminderDialog(wxWindow* parent, const std::string& skinFolder)
    : SkinnedDialog(parent, Tr(kAlertCaption), wxSize(kWidth, kHeight), wxSTAY_ON_TOP) {
    // Creation handler: the frame.
    SetSkinFolder(skinFolder);
    SetBlink(true);
    SetCaption(Tr(kAlertCaption));
    SetFrameButtons(0);
    SetAnimatedIcons(ProgramAnimations());
    SetAnimated(false);
    SetIcons(ProgramIcons());
    SetPosition(kScreenPosition);

    alertList = new wxListBox(this, wxID_ANY, wxPoint(8, 24), wxSize(344, 105));
    // Display only: it takes neither the focus nor a selection (a disabled list would grey the
    // text out).
    alertList->DisableFocusFromKeyboard();
    alertList->Bind(wxEVT_LISTBOX,
                    [this](wxCommandEvent&) { alertList->SetSelection(wxNOT_FOUND); });
    wxFont font(wxFontInfo().FaceName("Arial"));
    font.SetPixelSize(wxSize(0, 15));
    alertList->SetFont(font);

    okButton = new wxButton(this, wxID_OK, ToWx(Tr("OK")), wxPoint(64, 136), wxSize(75, 25));
    cancelButton =
        new wxButton(this, wxID_CANCEL, ToWx(Tr("Cancel")), wxPoint(208, 136), wxSize(75, 25));
    okButton->SetDefault();
    SetEscapeId(wxID_CANCEL);

    okButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Answer(true); });
    cancelButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Answer(false); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Answer(false); });
    // Keys answer it only once it has been up, and had the keyboard, for a moment: typing meant
    // for another window as it appears must not press a button.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (keyGuard_.AcceptsKeys(SteadyMilliseconds())) event.Skip();
    });
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
        if (event.GetActive()) {
            keyGuard_.Restart(SteadyMilliseconds());
            // The user turned to it: the keys go to its buttons, OK first, never to the list
            // (once the toolkit has put the focus back where it was).
            CallAfter([this] {
                wxWindow* focus = FindFocus();
                if (focus != okButton && focus != cancelButton) okButton->SetFocus();
            });
        }
        event.Skip();
    });
}

void ReminderDialog::ShowAlert(const std::vector<std::string>& lines) {
    alertList->Clear();
    for (const std::string& line : lines) alertList->Append(ToWx(line));
    SetPosition(kScreenPosition);
    keyGuard_.Restart(SteadyMilliseconds());
    up_ = true;
    // Above every other window (wxSTAY_ON_TOP from creation), but not activated: the keyboard
    // stays where the user is typing.
    ShowWithoutActivating();
}

void ReminderDialog::Withdraw() {
    Answer(false);
}

void ReminderDialog::Answer(bool accepted) {
    if (!up_) return;
    up_ = false;
    Hide();
    if (OnAnswer) OnAnswer(accepted);
}

ReminderWindow::ReminderWindow(const std::string& appDir, DayStore& days, wxWindow* mainWindow,
                               std::function<void(const AlertTarget&)> openEvent,
                               const Clock& clock, const RegionalSettings& regional)
    : openEvent_(std::move(openEvent)),
      window_(new ReminderDialog(mainWindow, appDir + "current/")),
      modalCount_(std::make_unique<ModalCount>(window_)),
      form_(
          std::make_unique<ReminderForm>(days, static_cast<ReminderView&>(*this), clock, regional)),
      regional_(regional) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Check(); });
    window_->OnAnswer = [this](bool accepted) { form_->AlertAnswered(accepted); };
    form_->Start();
}

ReminderWindow::~ReminderWindow() {
    timer_.Stop();
    window_->OnAnswer = nullptr;
    window_->Destroy();
}

void ReminderWindow::Check() {
    form_->OnTimer();
    UpdateNotices();
}

void ReminderWindow::SetNoticeService(NoticeService* service) {
    notices_.reset();
    if (service) notices_ = std::make_unique<ReminderNotices>(*service, regional_);
    UpdateNotices();
}

void ReminderWindow::UpdateNotices() {
    if (notices_) notices_->Update(form_->DueEvents());
}

void ReminderWindow::NoticeActed(const std::string& event, const std::string& action) {
    const bool opens = OpensEvent(action);
    const std::optional<int> snooze = SnoozeMinutes(action);
    if (!opens && !snooze) return;
    // The skinned alert of the same event goes: it was answered on the desktop.
    if (window_->AlertUp() && form_->ShownEvent() == event) window_->Withdraw();
    if (opens) {
        // Not over an editor or a dialog of the program: the skinned alert comes back once it
        // has closed.
        if (MainIsActiveForm()) form_->OpenEvent(event);
    } else
        form_->Snooze(event, *snooze);
    UpdateNotices();
}

bool ReminderWindow::AlertVisible() const {
    return window_->AlertUp();
}

bool ReminderWindow::MainIsActiveForm() const {
    if (mainIsActive_) return mainIsActive_();
    return modalCount_->Open() == 0 && !AnyModalWindow();
}

void ReminderWindow::ShowAlert(const std::vector<std::string>& lines) {
    window_->ShowAlert(lines);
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
