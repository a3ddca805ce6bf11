#pragma once
// The reminder form's surroundings as a test sees them: the alert window and main window that
// answer at once, and a desktop notification service that records what it is asked.
#include <string>
#include <vector>

#include "core/agenda/ReminderForm.h"
#include "core/agenda/ReminderNotices.h"

namespace agendix::testing {

// Every alert is answered at once with answerOk (when form is set).
class AnsweringReminderView final : public ReminderView {
  public:
    bool AlertVisible() const override { return false; }
    bool MainIsActiveForm() const override { return true; }
    void ShowAlert(const std::vector<std::string>& lines) override {
        alerts.push_back(lines);
        if (form) form->AlertAnswered(answerOk);
    }
    void RequestOpen(const AlertTarget& target) override { opened.push_back(target); }
    void SetTimer(bool, int) override {}

    ReminderForm* form = nullptr;
    bool answerOk = true;
    std::vector<std::vector<std::string>> alerts;
    std::vector<AlertTarget> opened;
};

// Each call as "show <event> <summary>" or "withdraw <event>".
class RecordingNoticeService final : public NoticeService {
  public:
    void Show(const Notice& notice) override {
        calls.push_back("show " + notice.event + " " + notice.summary);
    }
    void Withdraw(const std::string& event) override { calls.push_back("withdraw " + event); }
    std::vector<std::string> calls;
};

}  // namespace agendix::testing
