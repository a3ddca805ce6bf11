// The week page: seven days with their birthdays, events and notes.
#include <array>
#include <optional>
#include <stdexcept>

#include "core/addressbook/AddressBook.h"
#include "core/agenda/DayStore.h"
#include "core/agenda/RepeatStore.h"
#include "core/pages/HtmlEscape.h"
#include "core/pages/PageBuilders.h"
#include "core/pages/PageItems.h"
#include "core/pages/PageText.h"
#include "core/text/Translate.h"

namespace agendix {
using namespace html;

namespace {

// The tag marks each $MONTH1$ value so that removing a $MONTH2$ can find where the month name
// before it ends.
constexpr int kMonth1Tag = 1;

// A calendar date of one of the week's days; days_[0] is Monday and days_[6] is Sunday.
struct WeekDay {
    int day = 0, month = 0, year = 0;
};

// The items of one day, built the way a single growing text is filled: each placeholder of an
// event item goes to the first unreplaced occurrence in the whole day's text, so an item template
// holding one twice passes the second one on to the next event.
class DayItems {
  public:
    // A birthday item is filled on its own: every occurrence of its placeholders is replaced
    // within that item only.
    void AppendBirthday(const std::string& item, const ContactSummary& contact) {
        items_.emplace_back(item);
        ReplaceEvery(items_.back(), "$ID_RECORD$", Match::CaseSensitive, Decimal(contact.Number));
        ReplaceEvery(items_.back(), "$BDAY_NAME$", Match::CaseSensitive, EscapeHtml(contact.Name));
    }

    // For each placeholder, the search starts at the first item that may still hold it. Because
    // the loop variable is a reference to the cursor and break comes before ++i, the cursor stays
    // on the item that took the value. Example: an item holding "$TIME$" twice gives the first
    // event the first one; the second event fills the second one in item 0, and its own item 1
    // keeps its "$TIME$" for the third event. Birthday items in items_ are searched too.
    void AppendEvent(const std::string& item, const std::string values[4]) {
        items_.emplace_back(item);
        static constexpr std::string_view kNames[4] = {"$TIME$", "$ICON$", "$EVENT_TITLE$", "$ID$"};
        for (int k = 0; k < 4; ++k) {
            for (size_t& i = cursor_[k]; i < items_.size(); ++i)
                if (ReplaceFirst(items_[i], kNames[k], Match::CaseSensitive, values[k])) break;
        }
    }

    std::string Text() const {
        std::string text;
        for (const MarkedText& item : items_) text += item.Text();
        return text;
    }

  private:
    std::vector<MarkedText> items_;
    // Per placeholder, the first item that may still hold it unreplaced.
    size_t cursor_[4] = {0, 0, 0, 0};
};

class WeekPage {
  public:
    // The item templates are joined with CR LF, so one item can span several template lines and
    // its placeholders are found across them.
    WeekPage(int week, int year, const LineList& eventItem, const LineList& birthdayItem,
             const PageSources& sources)
        : week_(week),
          year_(year),
          eventItem_(JoinLines(eventItem)),
          birthdayItem_(JoinLines(birthdayItem)),
          sources_(sources) {
        const DateTime monday = WeekMonday(week, year);
        for (int n = 0; n < 7; ++n) {
            const DateParts d = DecodeDate(monday + n);
            days_[n] = {d.day, d.month, d.year};
        }
        // The range is checked on Monday's and Sunday's years, so a week reaching past either end
        // of years 1 to 9999 throws before any line is filled.
        if (days_[0].year < 1 || days_[6].year > 9999)
            throw PageError("The week page cannot show week " + Decimal(week) + " of " +
                            Decimal(year) + ": its days lie outside the years 1 to 9999");
        // Example: a week from the end of one month into the next sets twoMonths_, and then
        // $MONTH1$ and $MONTH2$ show short names.
        twoMonths_ = days_[0].month != days_[6].month;
        // The last week of a year leads to week 1 of the next year; week 1 leads back to the last
        // week of the previous year.
        if (week >= WeeksInYear(year)) {
            next_ = {1, year + 1};
        } else {
            next_ = {week + 1, year};
        }
        if (week - 1 <= 0) {
            previous_ = {WeeksInYear(year - 1), year - 1};
        } else {
            previous_ = {week - 1, year};
        }
    }

    void Fill(MarkedText& line) {
        const RegionalSettings& regional = sources_.regional;
        const WeekDay& monday = days_[0];
        const WeekDay& sunday = days_[6];
        std::string month1;
        // One month shows its long name and year. Two months show short names, and Monday's year
        // is added to the first only when Sunday lies in another year.
        if (!twoMonths_) {
            month1 = Capitalise(regional.LongMonthName(monday.month)) + " " + Decimal(monday.year);
        } else {
            month1 = Capitalise(regional.ShortMonthName(monday.month));
            if (monday.year != sunday.year) month1.append(" ").append(Decimal(monday.year));
        }
        // Tagged, so that a "$MONTH2$" that goes away can find the name it follows.
        ReplaceEvery(line, "$MONTH1$", Match::IgnoreCase, month1, kMonth1Tag);
        if (twoMonths_) {
            ReplaceEvery(
                line, "$MONTH2$", Match::IgnoreCase,
                Capitalise(regional.ShortMonthName(sunday.month)) + " " + Decimal(sunday.year));
        } else {
            // One month: the second name and the separator before it go, back to the end of the
            // first name before it (or the line's start); two in a row go with what lies between.
            std::vector<TextEdit> edits;
            // The reference stays valid because line is not changed until ApplyEdits below.
            const std::vector<FrozenSpan>& spans = line.Spans();
            size_t nextSpan = 0;
            size_t partnerEnd = 0;
            for (size_t pos = line.Find("$MONTH2$", Match::IgnoreCase); pos != std::string::npos;
                 pos = line.Find("$MONTH2$", Match::IgnoreCase, pos + 8)) {
                // partnerEnd becomes the end of the last tagged $MONTH1$ value ending before this
                // $MONTH2$, or 0 when there is none.
                for (; nextSpan < spans.size() && spans[nextSpan].end <= pos; ++nextSpan)
                    if (spans[nextSpan].tag == kMonth1Tag) partnerEnd = spans[nextSpan].end;
                // When no new month name lies between this $MONTH2$ and the previous removal, the
                // previous edit is widened to this one, so the text between them goes too.
                // Example: "$MONTH1$ - $MONTH2$" with a 9-character first value removes " -
                // $MONTH2$", which is [9,20).
                if (!edits.empty() && partnerEnd < edits.back().pos + edits.back().length)
                    edits.back().length = pos + 8 - edits.back().pos;
                else
                    edits.push_back({partnerEnd, pos + 8 - partnerEnd, "", 0});
            }
            line.ApplyEdits(edits);
        }
        ReplaceEvery(line, "$WEEKNR$", Match::IgnoreCase, Decimal(week_));
        static constexpr std::string_view kDays[7] = {"$D1", "$D2", "$D3", "$D4",
                                                      "$D5", "$D6", "$D7"};
        static constexpr std::string_view kMarkers[7] = {
            "<!--DAY1-->", "<!--DAY2-->", "<!--DAY3-->", "<!--DAY4-->",
            "<!--DAY5-->", "<!--DAY6-->", "<!--DAY7-->"};
        static constexpr std::string_view kDayNames[7] = {"$DW1", "$DW2", "$DW3", "$DW4",
                                                          "$DW5", "$DW6", "$DW7"};
        // Each $Dn and $DWn also consumes one following character, or none when frozen text or the
        // end comes first.
        for (int n = 1; n <= 7; ++n)
            Substitute(line, kDays[n - 1], Match::CaseSensitive, 1,
                       [&](std::string_view) { return Decimal(days_[n - 1].day); });
        // The markers get the cached items of their day. The items are frozen values, so
        // placeholders inside event titles are never filled.
        for (int n = 1; n <= 7; ++n)
            Substitute(line, kMarkers[n - 1], Match::CaseSensitive, 0,
                       [&](std::string_view) { return KeptItemsOfDay(n - 1); });
        for (int n = 1; n <= 7; ++n)
            Substitute(line, kDayNames[n - 1], Match::CaseSensitive, 1,
                       [&](std::string_view) { return Capitalise(regional.ShortDayName(n)); });
        // Only the first $C_MONTH link of the line is rewritten; it gets Monday's month plus the
        // Sunday fields.
        RewriteLink(line, "$C_MONTH", [&](MarkedText& link) {
            ReplaceFirst(link, "$MESE1$", Match::CaseSensitive, Decimal(monday.month));
            FillSundayFields(link);
        });
        // The value keeps the first of the two following characters and ends with its own closing
        // quote in place of the second. Example: with next_ {5, Y} and the characters 1"
        // following, it becomes $C_WEEK,5,Y,1".
        Substitute(line, "$N_WEEK", Match::IgnoreCase, 2, [&](std::string_view after) {
            return "$C_WEEK," + Decimal(next_.week) + "," + Decimal(next_.year) + "," +
                   std::string(after.substr(0, 1)) + '"';
        });
        Substitute(line, "$P_WEEK", Match::IgnoreCase, 2, [&](std::string_view after) {
            return "$C_WEEK," + Decimal(previous_.week) + "," + Decimal(previous_.year) + "," +
                   std::string(after.substr(0, 1)) + '"';
        });
        // $GMA1$ to $GMA7$ are each filled once, in the first $C_DAY link, with their day's text.
        RewriteLink(line, "$C_DAY", [&](MarkedText& link) {
            for (int n = 1; n <= 7; ++n) {
                const WeekDay& d = days_[n - 1];
                ReplaceFirst(link, "$GMA" + Decimal(n) + "$", Match::CaseSensitive,
                             PageDayText(d.day, d.month, d.year));
            }
            FillSundayFields(link);
        });
    }

  private:
    struct WeekOfYear {
        int week = 0, year = 0;
    };

    // Fills Sunday's month and the years of both Monday and Sunday.
    void FillSundayFields(MarkedText& link) const {
        ReplaceFirst(link, "$MESE2$", Match::CaseSensitive, Decimal(days_[6].month));
        ReplaceFirst(link, "$YEAR1$", Match::CaseSensitive, Decimal(days_[0].year));
        ReplaceFirst(link, "$YEAR2$", Match::CaseSensitive, Decimal(days_[6].year));
    }

    // The first link of its kind in the line: the rewritten link text replaces the link text and
    // the one character before it; the closing quote stays.
    template <class Rewrite>
    static void RewriteLink(MarkedText& line, std::string_view name, Rewrite rewrite) {
        const size_t pos = line.Find(name, Match::CaseSensitive);
        if (pos == std::string::npos) return;
        const LinkSpan link = FindLinkEnd(line, pos, name.size());
        MarkedText linkText = line.Slice(pos, link.end);
        rewrite(linkText);
        // The character before the link is replaced together with it. At position 0 there is none,
        // so the range starts at the placeholder.
        const size_t start = pos > 0 ? pos - 1 : 0;
        line.Replace(start, link.end - start, linkText.Text());
    }

    // A day's items are read once for the page, however many markers ask for them.
    const std::string& KeptItemsOfDay(int index) {
        // The returned reference stays valid: the optionals live in a fixed array of the page
        // object.
        if (!itemsOfDay_[index]) itemsOfDay_[index] = ItemsOfDay(days_[index]);
        return *itemsOfDay_[index];
    }

    std::string ItemsOfDay(const WeekDay& d) {
        // Day 7 of month 3 gives "07-03-" followed by the year, with no padding on the year.
        const std::string dayKey =
            PadZeros(d.day, 2) + "-" + PadZeros(d.month, 2) + "-" + Decimal(d.year);
        // An unreadable day shows only the translated notice, without birthdays, and the failure
        // is recorded in sources_.
        if (!LoadPageDay(sources_, dayKey, true)) return Tr(kUnreadableDayText);
        DayItems items;
        if (!birthdayItem_.empty()) {
            // Birthdays are matched on "MMDD" and come before the events in the day's text.
            const std::string key = PadZeros(d.month, 2) + PadZeros(d.day, 2);
            for (const ContactSummary& contact : sources_.addressBook->Contacts)
                if (contact.BirthdayNotice && contact.BirthdayKey == key)
                    items.AppendBirthday(birthdayItem_, contact);
        }
        if (!eventItem_.empty()) {
            int hidden = 0;
            const DateTime date = EncodeDate(d.year, d.month, d.day);
            // The week's occurrence cache is passed in; nullptr lets PageDayEvents ask the repeat
            // store itself.
            const std::vector<EventRecord> events =
                PageDayEvents(sources_, date, hidden, OccurrencesOf(DayNumberOf(date)));
            for (const EventRecord& event : events) {
                std::string values[4];
                SeriesId series = 0;
                DayNumber original = 0;
                if (event.IsNotesEntry()) {
                    values[0] = Tr("Notes:");
                    values[1] = "note.gif";
                    values[2] = EscapeHtml(event.Title.view());
                    // The notes entry's id is its escaped id followed by the day key.
                    values[3] = EscapeHtml(event.Id.view()) + dayKey;
                } else {
                    values[0] = ShortTime(event.Start, sources_.regional);
                    values[1] = EventIcon(event);
                    values[2] = EscapeHtml(event.Title.view());
                    // An occurrence names the day its rule gives it, which a changed one may
                    // have left.
                    values[3] = ReadOccurrenceId(event.Id.view(), series, original)
                                    ? EscapeHtml(event.Id.view())
                                    : EscapeHtml(event.Id.view().substr(0, 2)) + dayKey;
                }
                items.AppendEvent(eventItem_, values);
            }
            // Events left out for lack of room show as one extra item with the id "FF" plus the
            // day key.
            if (hidden > 0) {
                std::string values[4] = {"", "event.gif", EscapeHtml(MoreEventsTitle(hidden)),
                                         "FF" + dayKey};
                items.AppendEvent(eventItem_, values);
            }
        }
        return items.Text();
    }

    // The week's occurrences of repeating events, asked once for all seven days; those of day.
    const std::vector<Occurrence>* OccurrencesOf(DayNumber day) {
        // Without a repeat store there are no occurrences to cache.
        if (!sources_.repeatStore) return nullptr;
        if (!weekOccurrences_) {
            weekOccurrences_.emplace();
            const DayNumber monday =
                DayNumberOf(EncodeDate(days_[0].year, days_[0].month, days_[0].day));
            // One query covers Monday to Sunday. Each occurrence is moved into the bucket of its
            // day offset, and those outside 0 to 6 are dropped.
            for (Occurrence& o : sources_.repeatStore->OccurrencesBetween(monday, monday + 6)) {
                const DayNumber index = DayNumberOf(o.start) - monday;
                if (index >= 0 && index < 7) (*weekOccurrences_)[index].push_back(std::move(o));
            }
        }
        const DayNumber index =
            day - DayNumberOf(EncodeDate(days_[0].year, days_[0].month, days_[0].day));
        // A day outside the week gets nullptr, so its occurrences are then asked for directly.
        return index >= 0 && index < 7 ? &(*weekOccurrences_)[index] : nullptr;
    }

    int week_, year_;
    std::string eventItem_, birthdayItem_;
    // Left empty until the first day is read, so a page without day markers never queries the
    // repeat store.
    std::optional<std::array<std::vector<Occurrence>, 7>> weekOccurrences_;
    // A reference: the PageSources passed to the constructor must outlive the page object, as it
    // does in BuildWeekPage.
    const PageSources& sources_;
    WeekDay days_[7];
    std::optional<std::string> itemsOfDay_[7];
    bool twoMonths_ = false;
    WeekOfYear next_, previous_;
};

}  // namespace

void BuildWeekPage(int week, int year, const LineList& page, const LineList& eventItem,
                   const LineList& birthdayItem, LineList& output, PageSize& size,
                   const PageSources& sources) {
    // Both are dereferenced unconditionally while filling, so their absence is rejected before any
    // output.
    if (!sources.dayStore || !sources.addressBook)
        throw std::invalid_argument("BuildWeekPage needs the day store and the address book");
    WeekPage filler(week, year, eventItem, birthdayItem, sources);
    // The result is not used: a failure is only recorded in sources, and the birthday loop reads
    // whatever Contacts holds.
    LoadPageAddressBook(sources);
    for (size_t i = 0; i < page.size(); ++i) {
        // Size keys are read on every line, including lines copied unchanged below; the line
        // number is 1-based.
        ReadLineSizeKeys(page[i], size, TemplatePlace{"week.htm", i + 1});
        // Every placeholder of the page starts with "$" but the day markers.
        if (page[i].find('$') == std::string::npos &&
            page[i].find("<!--DAY") == std::string::npos) {
            output.push_back(page[i]);
            continue;
        }
        // Each line is filled as a fresh MarkedText, so frozen spans never carry over from one
        // line to the next.
        MarkedText line(page[i]);
        filler.Fill(line);
        output.push_back(line.TakeText());
    }
}

}  // namespace agendix
