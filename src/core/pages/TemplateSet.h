#pragma once
// The eleven templates of the active skin and the output list the page generators fill.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace agendix {

using LineList = std::vector<std::string>;

struct PageSize {
    int32_t Width = 0;  // 0: no request
    int32_t Height = 0;
};

// 0 start page, 1 month, 2 year, 3 week, 4 day, 5 address book.
enum class PageKind : int { Start = 0, Month = 1, Year = 2, Week = 3, Day = 4, Address = 5 };

// A template that breaks a positional rule, or a date outside what a page can show. The page is
// not produced; the message says what is wrong and where.
class PageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TemplateSet {
    // In the order skin activation reads them.
    static constexpr std::array<const char*, 11> kNames = {
        "day.htm",          "month.htm",     "year.htm",    "week.htm",
        "week_event.htm",   "day_event.htm", "address.htm", "address_letter.htm",
        "address_body.htm", "bd-day.htm",    "bd-week.htm"};

    LineList day, month, year, week, week_event, day_event, address, address_letter, address_body,
        bd_day, bd_week;
    LineList output;  // shared by all generators; the caller empties it first

    // The list of a template entry name (lower case), or nullptr.
    LineList* ByName(const std::string& entryName) {
        LineList* lists[11] = {&day,          &month,     &year,    &week,
                               &week_event,   &day_event, &address, &address_letter,
                               &address_body, &bd_day,    &bd_week};
        for (size_t i = 0; i < kNames.size(); ++i)
            if (entryName == kNames[i]) return lists[i];
        return nullptr;
    }
};

// The lines of a text: CR LF, a lone CR or a lone LF ends a line; a line break at the very end
// adds no empty line.
LineList SplitLines(std::string_view text);

// The lines joined, each one (the last too) followed by CR LF.
std::string JoinLines(const LineList& lines);

}  // namespace agendix
