#pragma once
// Due reminders as desktop notifications: what each one says, which actions it offers, when it
// goes out again and when it is withdrawn. The notification service itself (gui) only shows and
// withdraws what it is given and reports the actions the user picks.
//
//   ReminderNotices notices(service, regional);
//   ... after every check and every refresh: notices.Update(form.DueEvents());
//   ... when the user picks an action: SnoozeMinutes(action) or action == kNoticeOpen
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agenda/EventRecord.h"
#include "core/platform/RegionalSettings.h"

namespace agendix {

// Action keys as the service reports them; "default" is a click on the notification itself.
inline constexpr const char* kNoticeOpen = "open";
inline constexpr const char* kNoticeDefault = "default";
inline constexpr const char* kNoticeSnooze5 = "snooze-5";
inline constexpr const char* kNoticeSnooze15 = "snooze-15";

struct NoticeAction {
    std::string key;
    std::string label;
    bool operator==(const NoticeAction&) const = default;
};

struct Notice {
    std::string event;  // the event's Id; one notice per event
    std::string summary;
    std::string body;  // plain text, lines separated by "\n"
    std::vector<NoticeAction> actions;
    bool operator==(const Notice&) const = default;
};

// The notice of a due event: the start time and title as summary; the long date, the advance
// notice and the description's first lines as body; the actions Open, Snooze 5 min and Snooze
// 15 min.
Notice ReminderNotice(const EventRecord& record, const RegionalSettings& regional);

// The snooze an action asks for, in minutes; nothing for any other action.
std::optional<int> SnoozeMinutes(std::string_view action);
// The action opens the event in the editor (its Open button, or a click on the notification).
bool OpensEvent(std::string_view action);

// The desktop's notification service.
class NoticeService {
  public:
    virtual ~NoticeService() = default;
    // Shows the notice, or replaces the one shown for the same event.
    virtual void Show(const Notice& notice) = 0;
    // Takes the event's notice off the screen, if it is still there.
    virtual void Withdraw(const std::string& event) = 0;
};

class ReminderNotices {
  public:
    // Both must outlive this object.
    ReminderNotices(NoticeService& service, const RegionalSettings& regional);

    // due: the events due now (snoozed ones left out). An event that became due gets its notice,
    // once: the user closing it does not bring it back while the event stays due, as a notice
    // repeated every few seconds would. An event no longer due (done, its reminder unticked,
    // deleted, snoozed) has its notice withdrawn; one whose text changed gets the new text.
    void Update(const std::vector<EventRecord>& due);

    // The notices out now, by event.
    const std::map<std::string, Notice>& Out() const { return out_; }

  private:
    NoticeService& service_;
    const RegionalSettings& regional_;
    std::map<std::string, Notice> out_;
};

}  // namespace agendix
