#pragma once
// The reminder alert: the always-on-top skinned window that shows a due event, and the object that
// owns it with its check timer.
//
//   reminders_ = std::make_unique<ReminderWindow>(appDir, *days, mainWindow,
//       [this](const AlertTarget& t) { form_->InstanceMessage();
//                                      form_->AlertRequest(t.Day, t.Month, t.Year, t.Ref); });
//   ... after the event editor stored or deleted an event: reminders_->RefreshAlerts();
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/timer.h>

#include "core/agenda/DayStore.h"
#include "core/agenda/ReminderForm.h"
#include "core/agenda/ReminderNotices.h"
#include "gui/ui/MoverBinding.h"
#include "gui/ui/SkinnedWindow.h"

namespace agendix {

class ReminderDialog final : public SkinnedDialog {
  public:
    // skinFolder is the program folder's "current/".
    ReminderDialog(wxWindow* parent, const std::string& skinFolder);

    // Fills alertList with lines and shows the window on top of the others without taking the
    // keyboard from the window the user is in; returns at once. OnAnswer is called when the user
    // answers.
    void ShowAlert(const std::vector<std::string>& lines);
    // Hides the alert without an answer (another window of the program opens).
    void Withdraw();
    // Shown and not yet answered. (The toolkit's IsShown can turn true again for a moment when
    // the alert is hidden right after it was shown.)
    bool AlertUp() const { return up_; }

    // true: OK; false: Annulla or the window closed.
    std::function<void(bool)> OnAnswer;

    wxListBox* alertList;
    wxButton* okButton;      // OK
    wxButton* cancelButton;  // Annulla
    MoverBinding mover{this};

  private:
    void Answer(bool accepted);

    AlertKeyGuard keyGuard_;
    bool up_ = false;
};

class ReminderWindow final : private ReminderView {
  public:
    // appDir ends in "/". days is the program's one event store. mainWindow is the main window
    // (may be nullptr in tests); the alert is not shown while a modal window of the program is
    // open, and one that opens withdraws the alert shown (it comes back at a later check).
    // openEvent is called with the accepted event once the check has returned, as a posted message
    // would be: it restores and raises the main window and calls MainForm::AlertRequest. The
    // three must outlive this object. Runs Start: the pending events are loaded now, the first
    // check comes after 60 seconds.
    ReminderWindow(const std::string& appDir, DayStore& days, wxWindow* mainWindow,
                   std::function<void(const AlertTarget&)> openEvent,
                   const Clock& clock = DefaultClock(),
                   const RegionalSettings& regional = DefaultRegional());
    ~ReminderWindow() override;
    ReminderWindow(const ReminderWindow&) = delete;
    ReminderWindow& operator=(const ReminderWindow&) = delete;

    // To be called after the event editor stored or deleted an event (NewEventForDate, EditEvent),
    // once the editor is done with the loaded day.
    void RefreshAlerts() {
        form_->RefreshAlerts();
        UpdateNotices();
    }

    // Due events also go to the desktop's notification service (nullptr: none); it must outlive
    // this object or be replaced by nullptr first.
    void SetNoticeService(NoticeService* service);
    // The user picked action on the event's notice: Open opens it as the alert's OK does; a
    // snooze holds its notice and alert back for its minutes.
    void NoticeActed(const std::string& event, const std::string& action);

    // Replaces the test for "the main window is the application's active form" (tests).
    void SetMainIsActiveForm(std::function<bool()> test) { mainIsActive_ = std::move(test); }
    // Runs one check now, as a timer tick would (tests).
    void CheckNow() { Check(); }

    ReminderForm& Form() { return *form_; }
    ReminderDialog& Window() { return *window_; }
    const wxTimer& Timer() const { return timer_; }

  private:
    // ReminderView
    bool AlertVisible() const override;
    bool MainIsActiveForm() const override;
    void ShowAlert(const std::vector<std::string>& lines) override;
    void RequestOpen(const AlertTarget& target) override;
    void SetTimer(bool enabled, int milliseconds) override;

    class ModalCount;

    void Check();
    void UpdateNotices();

    std::function<void(const AlertTarget&)> openEvent_;
    std::function<bool()> mainIsActive_;
    ReminderDialog* window_;  // the toolkit owns it; destroyed by the destructor
    wxTimer timer_;
    std::unique_ptr<ModalCount> modalCount_;
    std::unique_ptr<ReminderForm> form_;
    const RegionalSettings& regional_;
    std::unique_ptr<ReminderNotices> notices_;
};

}  // namespace agendix
