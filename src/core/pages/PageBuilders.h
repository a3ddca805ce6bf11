#pragma once
// The page generators: each fills a skin template with the user's data and appends the page's
// lines to the output list. They touch no file and no window themselves; the page controller
// writes the output to the page file and fits the window to the PageSize.
//
// Calling a generator (all of them alike):
//   - the caller empties output and sets size to 0 x 0 first;
//   - templates are the lists of the TemplateSet (a page template is processed line by line, an
//     item template is used as one text: its lines each followed by CR LF);
//   - month and year pages need only the regional settings (month and day names); the week and
//     day pages also read the day store and the address book, the address book page the address
//     book, all through PageSources;
//   - a template that breaks a positional rule (a non-digit where a row, column or week digit
//     belongs, a link text too short for its digits, a size key that cannot be a pixel count) or
//     a date the page cannot show throws PageError; output may then hold part of the page and
//     must not be shown. The message names the template, the line and what is wrong.
//
//   BuildMonthPage(month, year, templates.month, templates.output, size, regional);
//   BuildYearPage(year, templates.year, templates.output, size, regional);
//   BuildWeekPage(week, year, templates.week, templates.week_event, templates.bd_week,
//                 templates.output, size, sources);
//   BuildDayPage(day, month, year, templates.day, templates.day_event, templates.bd_day,
//                templates.output, size, sources);
//   BuildAddressPage(templates.address, templates.address_letter, templates.address_body,
//                    templates.output, size, sources);
// or, for any view, BuildRequestedPage(request, templates, size, sources).
#include <string>
#include <vector>

#include "core/archive/Archive.h"
#include "core/pages/TemplateSet.h"
#include "core/platform/DateTime.h"
#include "core/platform/RegionalSettings.h"
#include "core/text/Translate.h"

namespace agendix {

class DayStore;
class AddressBook;
class RepeatStore;
struct EventRecord;
struct Occurrence;

// ---- Calendar and text helpers -------------------------------------------------------------

// Week 1 starts on the first Monday of January; the days before it belong to the last week of
// the previous year.
int WeekNumber(DateTime date);
// The Monday that starts the week; no range check (week 0 is the last Monday of the year before).
DateTime WeekMonday(int week, int year);
// 52 or 53: the week number of 31 December.
int WeeksInYear(int year);
int MonthLength(int month, int year);
// "0" characters in front until the text is at least width long.
std::string PadZeros(std::string text, size_t width);
std::string PadZeros(long long number, size_t width);
// The first character upper case when it is one of a to z.
std::string Capitalise(std::string text);
// Letters a to z upper case, nothing else changed.
std::string UpperCaseAscii(std::string text);
// "dd-mm-yyyy", zero padded: how pages and links write a day.
std::string PageDayText(int day, int month, int year);

// The six weeks shown by a month page, Monday first.
struct MonthGridCell {
    int Day = 0;
    int CellKind = 0;  // 0 previous month, 1 the shown month, 2 next month
    int Year = 0;
};
struct MonthGridRow {
    int Week = 0;      // WeekNumber of the row's Monday
    int WeekYear = 0;  // year of that Monday
    MonthGridCell Cells[7];
};
struct MonthGrid {
    MonthGridRow Rows[6];
};
// month 1..12, year 1990..9999; anything else throws PageError.
MonthGrid BuildMonthGrid(int month, int year);

// ---- Generators ----------------------------------------------------------------------------

// What the week, day and address book pages read. Not owned; the stores must outlive the call.
struct PageSources {
    const RegionalSettings& regional;
    DayStore* dayStore = nullptr;        // week and day pages: LoadDay, DayEvents, DayNotes
    AddressBook* addressBook = nullptr;  // week, day and address book pages: the ContactList
    // A day archive or address book that cannot be read (held by another program, damaged) is
    // left untouched: the page is built without it, shows the text below where its data would
    // be, and the file is added here when given.
    std::vector<UnreadableArchive>* unreadable = nullptr;
    // Week and day pages: the occurrences of repeating events, shown among the day's events
    // (none when not given).
    const RepeatStore* repeatStore = nullptr;
};

// Where an unreadable day's events, or the unreadable address book's contacts, would be shown.
inline constexpr const char* kUnreadableDayText = TrNoop("This day cannot be read.");
inline constexpr const char* kUnreadableAddressBookText =
    TrNoop("The address book cannot be read.");

// The stores' loads as the pages make them: false, and the file noted in sources.unreadable, when
// the file cannot be read.
bool LoadPageDay(const PageSources& sources, const std::string& dayKey, bool withNotesEntry);
bool LoadPageAddressBook(const PageSources& sources);

// The events a page shows for a day, after LoadPageDay: the day store's DayEvents (the notes
// entry first, when loaded) with the occurrences of repeating events that start on the day
// merged in by start and title, as records whose Id is the occurrence's (OccurrenceId). A day
// shows at most 60 events: stored events always, occurrences in the room left in time order;
// hidden receives how many occurrences did not fit (the pages add one item saying so).
// occurrencesOfDay: the day's occurrences when the caller has them (the week page asks the
// store once for its seven days), else the store is asked.
std::vector<EventRecord> PageDayEvents(const PageSources& sources, DateTime day, int& hidden,
                                       const std::vector<Occurrence>* occurrencesOfDay = nullptr);
// The title of the item that stands for the occurrences a full day cannot show ("3 more
// events"); the item's Id is "FF" + DayKey, whose link opens the day's page as the week page's
// notes entry does.
std::string MoreEventsTitle(int hidden);

// "month.htm": month 1..12, year from 1990 on.
void BuildMonthPage(int month, int year, const LineList& page, LineList& output, PageSize& size,
                    const RegionalSettings& regional);

// "year.htm".
void BuildYearPage(int year, const LineList& page, LineList& output, PageSize& size,
                   const RegionalSettings& regional);

// "week.htm" with the items "week_event.htm" and "bd-week.htm"; week as WeekNumber counts.
// Leaves the day store holding the last day whose marker was expanded.
void BuildWeekPage(int week, int year, const LineList& page, const LineList& eventItem,
                   const LineList& birthdayItem, LineList& output, PageSize& size,
                   const PageSources& sources);

// "day.htm" with the items "day_event.htm" and "bd-day.htm".
void BuildDayPage(int day, int month, int year, const LineList& page, const LineList& eventItem,
                  const LineList& birthdayItem, LineList& output, PageSize& size,
                  const PageSources& sources);

// "address.htm" with the items "address_letter.htm" and "address_body.htm". Replaces the whole
// output list and leaves the ContactList sorted by name.
void BuildAddressPage(const LineList& page, const LineList& letterItem, const LineList& contactItem,
                      LineList& output, PageSize& size, const PageSources& sources);

// A view by its kind and numbers (the start page is not generated: it is the skin's own file or
// the week of today, which the controller decides).
struct PageRequest {
    PageKind kind = PageKind::Month;
    int day = 0, month = 0, year = 0, week = 0;
};
// Empties templates.output and size, then calls the view's generator with its templates.
void BuildRequestedPage(const PageRequest& request, TemplateSet& templates, PageSize& size,
                        const PageSources& sources);

}  // namespace agendix
