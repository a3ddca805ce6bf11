// "Clear" on a day page: the day's own events go, and a repeating event is skipped on that day
// only, which the question says.
#include "core/agenda/EventEditorForm.h"
#include "core/archive/Archive.h"
#include "core/util/DateEntry.h"

namespace agendix {

// The key must be a day key that also reads as a date with '-' between its parts. The value
// LoadDay returns is taken as the count of the day's own events. Occurrences come from the repeat
// store for that day's number and stay empty without a store.
bool EventEditorForm::DayContents(const std::string& key, std::vector<Occurrence>& occurrences,
                                  int& own) {
    DateTime date = 0;
    if (!IsDayKey(key) || !ReadShortDate(key, date, '-')) return false;
    try {
        own = static_cast<int>(days_.LoadDay(key, false, false));
    } catch (const ArchiveError& error) {
        ShowDayError(key, error.what(), false);
        return false;
    }
    // Cleared first so that a vector passed in with old content ends up holding only this day's
    // occurrences.
    occurrences.clear();
    if (repeats_) occurrences = repeats_->OccurrencesOn(DayNumberOf(date));
    return true;
}

std::string EventEditorForm::ClearDayQuestion(const EventRef& ref) {
    DateTime date = 0;
    const std::string key = EventRefDayKey(ref);
    // An empty answer means no question is needed: there is no repeat store, the key is not a day,
    // or nothing repeats on that day.
    if (!repeats_ || !IsDayKey(key) || !ReadShortDate(key, date, '-')) return {};
    if (repeats_->OccurrencesOn(DayNumberOf(date)).empty()) return {};
    int own = 0;
    try {
        own = days_.LoadDay(key, false, false);
    } catch (const ArchiveError&) {
        return {};  // the clearing says it
    }
    // For example, a day whose LoadDay gives 0 but which has two occurrences gets the question
    // about skipping occurrences only.
    return Tr(own == 0 ? kClearOccurrencesMessage : kClearDayWithOccurrencesMessage);
}

int EventEditorForm::ClearDay(const EventRef& ref) {
    const std::string key = EventRefDayKey(ref);
    std::vector<Occurrence> occurrences;
    int own = 0;
    if (!DayContents(key, occurrences, own)) return 0;
    // Own events are deleted when the load counted some or when the store reports stored events.
    if (own > 0 || days_.StoredEventCount > 0) {
        try {
            if (BeforeDeletingEvent) {
                // All ids are gathered before any deletion, and the notes entry is left out. The
                // first non-empty answer stops the whole clearing, occurrences included.
                std::vector<std::string> ids;
                for (const EventRecord& record : days_.DayEvents)
                    if (!record.IsNotesEntry()) ids.push_back(record.Id.str());
                for (const std::string& id : ids) {
                    if (const std::string kept = BeforeDeletingEvent(key, id); !kept.empty()) {
                        dialog_.Ask(kept);
                        return 0;
                    }
                }
            }
            days_.DeleteDayEvents("xx" + key);
        } catch (const ArchiveError& error) {
            ShowDayError(key, error.what(), true);
            return 0;
        }
    }
    // By this point the own events are gone. A failure while skipping occurrences is reported, but
    // the alerts are still refreshed.
    if (!occurrences.empty()) {
        try {
            for (const Occurrence& occurrence : occurrences)
                repeats_->DeleteOccurrence(occurrence.series, occurrence.day);
        } catch (const ArchiveError& error) {
            ShowRepeatError(error.what());
        }
    }
    if (RefreshAlerts) RefreshAlerts();
    return 0;
}

}  // namespace agendix
