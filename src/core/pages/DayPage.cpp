// The day page: the date in words and digit pictures, the day's events, notes and birthdays.
#include <stdexcept>

#include "core/addressbook/AddressBook.h"
#include "core/agenda/DayStore.h"
#include "core/pages/HtmlEscape.h"
#include "core/pages/PageBuilders.h"
#include "core/pages/PageItems.h"
#include "core/pages/PageText.h"
#include "core/text/Translate.h"

namespace agendix {
using namespace html;

namespace {

// Slot numbers for the day event item. kText (the description) is reached through the default
// case.
enum EventSlot { kTime = 1, kIcon, kTitle, kId, kText };
enum BirthdaySlot { kRecord = 1, kName };

ItemPattern EventPattern(const LineList& item) {
    MarkedText text(JoinLines(item));
    // Only the first copy of each placeholder is marked. Later copies stay in the item as literal
    // text.
    ReplaceFirst(text, "$TIME$", Match::CaseSensitive, "", kTime);
    ReplaceFirst(text, "$ICON$", Match::CaseSensitive, "", kIcon);
    ReplaceFirst(text, "$EVENT_TITLE$", Match::CaseSensitive, "", kTitle);
    ReplaceFirst(text, "$ID$", Match::CaseSensitive, "", kId);
    ReplaceFirst(text, "<!--event text-->", Match::IgnoreCase, "", kText);
    return ItemPattern(text);
}

ItemPattern BirthdayPattern(const LineList& item) {
    MarkedText text(JoinLines(item));
    // Birthday placeholders are marked at every occurrence, unlike the event ones.
    ReplaceEvery(text, "$ID_RECORD$", Match::CaseSensitive, "", kRecord);
    ReplaceEvery(text, "$BDAY_NAME$", Match::CaseSensitive, "", kName);
    return ItemPattern(text);
}

// The stored description up to its end or its first zero byte.
std::string_view DescriptionText(const EventRecord& event) {
    const std::string_view all = event.Description.view();
    // find returns npos when there is no zero byte, and substr then keeps the whole description.
    return all.substr(0, all.find('\0'));
}

}  // namespace

// The day and the address book are loaded first. Then the events list, the notes and the birthdays
// list are each built as one text. Finally each page line is scanned once, reading its size keys
// and replacing date pictures, names, links and the three markers.
void BuildDayPage(int day, int month, int year, const LineList& page, const LineList& eventItem,
                  const LineList& birthdayItem, LineList& output, PageSize& size,
                  const PageSources& sources) {
    // Both stores are required even when the birthday item is empty.
    if (!sources.dayStore || !sources.addressBook)
        throw std::invalid_argument("BuildDayPage needs the day store and the address book");
    if (!IsValidDate(year, month, day))
        throw PageError("The day page cannot show the date " + Decimal(day) + "-" + Decimal(month) +
                        "-" + Decimal(year) + ": there is no such day");

    const RegionalSettings& regional = sources.regional;
    // Day and month are padded to two digits and the year is written as Decimal gives it; 5 March
    // gives "05-03-" and the year. The same key loads the day and forms the "FF" id of the
    // more-events item.
    const std::string dayKey = PadZeros(day, 2) + "-" + PadZeros(month, 2) + "-" + Decimal(year);
    DayStore& store = *sources.dayStore;
    // false loads the day without its notes entry. The address book's result is not checked:
    // birthdays come from whatever the book holds.
    const bool dayRead = LoadPageDay(sources, dayKey, false);
    LoadPageAddressBook(sources);

    std::string events;
    if (!dayRead) {
        events = Tr(kUnreadableDayText);
    } else if (!eventItem.empty()) {
        const ItemPattern pattern = EventPattern(eventItem);
        int hidden = 0;
        const std::vector<EventRecord> shown =
            PageDayEvents(sources, EncodeDate(year, month, day), hidden);
        for (const EventRecord& event : shown) {
            pattern.AppendTo(events, [&](int slot) -> std::string {
                switch (slot) {
                    case kTime:
                        return ShortTime(event.Start, regional);
                    case kIcon:
                        return EventIcon(event);
                    case kTitle:
                        return EscapeHtml(event.Title.view());
                    case kId:
                        return EscapeHtml(event.Id.view());
                    default:
                        return EscapeHtml(DescriptionText(event));
                }
            });
        }
        if (hidden > 0) {
            // One extra item stands for the hidden occurrences. Its time and description slots
            // fall to the default case and stay empty.
            pattern.AppendTo(events, [&](int slot) -> std::string {
                switch (slot) {
                    case kIcon:
                        return "event.gif";
                    case kTitle:
                        return EscapeHtml(MoreEventsTitle(hidden));
                    case kId:
                        return "FF" + dayKey;
                    default:
                        return "";
                }
            });
        }
    }
    const std::string notes = EscapeNotes(store.DayNotes);
    std::string birthdays;
    if (!birthdayItem.empty()) {
        const ItemPattern pattern = BirthdayPattern(birthdayItem);
        // Birthdays match on "MMDD": 7 February gives "0207". Only contacts with BirthdayNotice
        // set are listed.
        const std::string key = PadZeros(month, 2) + PadZeros(day, 2);
        for (const ContactSummary& contact : sources.addressBook->Contacts) {
            if (!contact.BirthdayNotice || contact.BirthdayKey != key) continue;
            pattern.AppendTo(birthdays, [&](int slot) {
                // Any slot other than kRecord gets the escaped name.
                return slot == kRecord ? Decimal(contact.Number) : EscapeHtml(contact.Name);
            });
        }
    }

    const DateTime date = EncodeDate(year, month, day);
    const std::string dayDigits = PadZeros(day, 2);
    const std::string yearDigits = PadZeros(year, 4);
    const int week = WeekNumber(date);
    // A January day before the first Monday has week 52 or 53 of the year before, so its week link
    // needs that earlier year.
    const int weekYear = month == 1 && week > 49 ? year - 1 : year;
    static constexpr std::string_view kDayDigits[2] = {"$DAY1$", "$DAY2$"};
    static constexpr std::string_view kYearDigits[4] = {"$YEAR1$", "$YEAR2$", "$YEAR3$", "$YEAR4$"};
    std::string dayImages[2], yearImages[4];
    // One picture per digit: day 7 gives "0.gif" and "7.gif". The year is padded to four digits
    // first.
    for (int n = 0; n < 2; ++n) dayImages[n] = dayDigits.substr(n, 1) + ".gif";
    for (int n = 0; n < 4; ++n) yearImages[n] = yearDigits.substr(n, 1) + ".gif";
    for (size_t i = 0; i < page.size(); ++i) {
        ReadLineSizeKeys(page[i], size, TemplatePlace{"day.htm", i + 1});
        // Every placeholder of the page starts with "$" but the markers.
        if (page[i].find('$') == std::string::npos && page[i].find("<!--") == std::string::npos) {
            output.push_back(page[i]);
            continue;
        }
        MarkedText line(page[i]);
        for (int n = 0; n < 2; ++n)
            ReplaceEvery(line, kDayDigits[n], Match::IgnoreCase, dayImages[n]);
        for (int n = 0; n < 4; ++n)
            ReplaceEvery(line, kYearDigits[n], Match::IgnoreCase, yearImages[n]);
        ReplaceEvery(line, "$DOW$", Match::IgnoreCase,
                     Capitalise(regional.LongDayName(DayOfWeekMonday(date))));
        ReplaceEvery(line, "$DAY$", Match::IgnoreCase, PageDayText(day, month, year));
        ReplaceEvery(line, "$MONTH$", Match::IgnoreCase, Capitalise(regional.LongMonthName(month)));
        // Of the two characters after "$C_CWEEK" (fewer at the line's end), only the first is
        // kept, at the end of the rewritten "$C_WEEK" link.
        Substitute(line, "$C_CWEEK", Match::IgnoreCase, 2, [&](std::string_view after) {
            return "$C_WEEK," + Decimal(week) + "," + Decimal(weekYear) + "," +
                   std::string(after.substr(0, 1));
        });
        Substitute(line, "$C_CMONTH", Match::IgnoreCase, 2, [&](std::string_view after) {
            return "$C_MONTH," + Decimal(month) + "," + Decimal(year) + "," +
                   std::string(after.substr(0, 1));
        });
        // The three markers are matched in any case. What replaces them was already escaped when
        // it was built.
        ReplaceEvery(line, "<!--start events-->", Match::IgnoreCase, events);
        ReplaceEvery(line, "<!--start note-->", Match::IgnoreCase, notes);
        ReplaceEvery(line, "<!--bday -->", Match::IgnoreCase, birthdays);
        output.push_back(line.TakeText());
    }
}

}  // namespace agendix
