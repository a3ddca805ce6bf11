#pragma once
// Reminders as the desktop shows notifications: the freedesktop notification service, reached
// through libnotify on the session bus. Where no service runs, nothing is shown and nothing fails.
//
//   DesktopNotifications notifications([&](const std::string& event, const std::string& action) {
//       ... the user picked action (kNoticeOpen, kNoticeSnooze5...) on event's notice
//   });
//   reminders.SetNoticeService(&notifications);
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/agenda/ReminderNotices.h"

typedef struct _NotifyNotification NotifyNotification;

namespace agendix {

class DesktopNotifications final : public NoticeService {
  public:
    using ActionHandler = std::function<void(const std::string& event, const std::string& action)>;

    // onAction runs on the toolkit's thread, from its event loop.
    explicit DesktopNotifications(ActionHandler onAction);
    ~DesktopNotifications() override;
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    void Show(const Notice& notice) override;
    void Withdraw(const std::string& event) override;
    // A notice of the program itself, without actions; the desktop closes it as it likes.
    void ShowMessage(const std::string& text);

    // A session bus exists to ask; false: nothing is ever sent.
    bool Usable() const { return usable_; }

  private:
    struct Shown;
    static void Acted(NotifyNotification* notification, char* action, void* shown);
    void Forget(const std::string& event);

    ActionHandler onAction_;
    bool usable_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for actions still queued
    std::map<std::string, Shown*> shown_;  // by event, until closed or withdrawn
};

}  // namespace agendix
