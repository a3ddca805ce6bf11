#pragma once
// Loosely typed times ("9", "930", "14.30", "9,5") turned into the time text hh:mm of the event
// editor, and the words shown under a number of minutes ("1 Ora  e 30 Minuti ").

#include <string>
#include <string_view>

#include "core/platform/RegionalSettings.h"

namespace agendix {

// Minutes since midnight, 0 to 1439.
struct ClockTime {
    int hour = 0;
    int minute = 0;
};

// Two-digit hour, separator, two-digit minute: the one time text the editor writes and reads.
std::string TimeText(int hour, int minute, char separator = DefaultRegional().TimeSeparator());

// Reads a text that TimeText wrote (hours and minutes of one or two digits); false otherwise.
bool ReadTimeText(std::string_view text, ClockTime& time,
                  char separator = DefaultRegional().TimeSeparator());

// The time text of midnight, the fallback of NormaliseTime.
inline std::string MidnightText(char separator = DefaultRegional().TimeSeparator()) {
    return TimeText(0, 0, separator);
}

// Only the first five characters count; hours above 23 become 23, minutes above 59 become 59;
// a text of no recognisable shape gives fallback. Never fails.
std::string NormaliseTime(std::string_view text, const std::string& fallback,
                          char separator = DefaultRegional().TimeSeparator());

// "2 Ore ", "1 Minuto ", "1 Ora  e 30 Minuti "; empty for 0 and for negative values.
std::string DurationText(int minutes);

}  // namespace agendix
