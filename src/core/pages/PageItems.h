#pragma once
// Helpers shared by the generators that fill item templates.
#include <string>
#include <vector>

#include "core/agenda/EventRecord.h"
#include "core/pages/PageText.h"
#include "core/platform/RegionalSettings.h"

namespace agendix::html {

// The start time in the long time format, cut before its last time separator (no seconds).
inline std::string ShortTime(DateTime start, const RegionalSettings& regional) {
    std::string time = regional.FormatLongTime(start);
    const size_t separator = time.rfind(regional.TimeSeparator());
    if (separator != std::string::npos) time.erase(separator);
    return time;
}

inline const char* EventIcon(const EventRecord& event) {
    if (event.Done) return "event_off.gif";
    if (event.Notify) return "event_ring.gif";
    return "event.gif";
}

// An item template whose placeholders were found once: the item is then produced for many
// records by joining its fixed pieces with the record's values. This gives the same text as
// replacing in a fresh copy of the template for every record, because values are never searched.
class ItemPattern {
  public:
    // item: the template with every placeholder replaced by an empty value whose span tag is the
    // slot number (1 and up).
    explicit ItemPattern(const MarkedText& item) {
        size_t previous = 0;
        for (const FrozenSpan& span : item.Spans()) {
            pieces_.push_back(item.Text().substr(previous, span.begin - previous));
            slots_.push_back(span.tag);
            previous = span.end;
        }
        pieces_.push_back(item.Text().substr(previous));
    }

    // valueOf(slot) gives the value of a slot.
    template <class ValueOf>
    void AppendTo(std::string& out, ValueOf&& valueOf) const {
        for (size_t i = 0; i < slots_.size(); ++i) {
            out += pieces_[i];
            out += valueOf(slots_[i]);
        }
        out += pieces_.back();
    }

    size_t FixedSize() const {
        size_t size = 0;
        for (const std::string& piece : pieces_) size += piece.size();
        return size;
    }

  private:
    std::vector<std::string> pieces_;
    std::vector<int> slots_;
};

}  // namespace agendix::html
