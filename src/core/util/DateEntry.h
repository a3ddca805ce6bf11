#pragma once
// Loosely typed dates ("25122003", "1.2.3", "31203") turned into the short date format
// dd/mm/yyyy, or into an empty text when no valid date can be made of them.

#include <string>
#include <string_view>

#include "core/platform/Clock.h"
#include "core/platform/DateTime.h"
#include "core/platform/RegionalSettings.h"

namespace agendix {

// The two copies of the routine differ in the first year of the six-digit year scan.
enum class DateEntryVariant {
    EventEditor,  // end date of an event: scan from 1999
    AddressBook,  // birth date of a contact: scan from 1910
};

// The two-digit-year windows in force: the program's, and the one for birth dates.
constexpr int kDefaultYearWindow = 50;
constexpr int kBirthDateYearWindow = 90;

// Never fails. window: years a one- or two-digit year may lie before the clock's current year.
std::string NormaliseDate(std::string_view text, DateEntryVariant variant,
                          int window = kDefaultYearWindow, const Clock& clock = DefaultClock(),
                          char separator = DefaultRegional().DateSeparator());

// The short date format: two-digit day, separator, two-digit month, separator, four-digit year.
std::string ShortDateText(DateTime date, char separator = DefaultRegional().DateSeparator());
// Reads day, month and year separated by separator (as ShortDateText writes them); false when the
// text is not a valid date.
bool ReadShortDate(std::string_view text, DateTime& date,
                   char separator = DefaultRegional().DateSeparator());

}  // namespace agendix
