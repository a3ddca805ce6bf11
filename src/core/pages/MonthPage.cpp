// The month and year pages: calendar numbers and names only, no stored data.
#include "core/pages/PageBuilders.h"
#include "core/pages/PageText.h"

namespace agendix {
using namespace html;

namespace {

// "$" and the row number: built by appending, since GCC 12 warns falsely (-Wrestrict) on a
// literal added to a temporary string.
std::string DollarName(int row) {
    // Row 3 gives "$3".
    std::string name = "$";
    name += Decimal(row);
    return name;
}

// Used only in template error messages, to name the character found where a digit belongs.
std::string DescribeChar(std::string_view after) {
    return after.empty() ? std::string("the end of the line") : Quoted(after.substr(0, 1));
}

// Rewrites every link of one kind in the line: the link text (placeholder up to the first double
// quote) and that quote are consumed; the rewritten text comes back followed by a double quote.
template <class Rewrite>
void RewriteMonthLinks(MarkedText& line, std::string_view name, Rewrite rewrite) {
    // Edits are collected and applied in one step, so positions found in the unchanged line stay
    // valid. Each search resumes after the consumed text, so rewritten text is never searched
    // again.
    std::vector<TextEdit> edits;
    size_t from = 0;
    for (;;) {
        const size_t pos = line.Find(name, Match::CaseSensitive, from);
        if (pos == std::string::npos) break;
        const LinkSpan link = FindLinkEnd(line, pos, name.size());
        MarkedText linkText = line.Slice(pos, link.end);
        // The closing quote counts only when FindLinkEnd found one. The rewrite always appends a
        // quote, so a link without one gains it.
        const size_t length = link.end - pos + (link.hasQuote ? 1 : 0);
        edits.push_back({pos, length, rewrite(linkText) + '"', 0});
        from = pos + length;
    }
    line.ApplyEdits(edits);
}

// The grid is built once per page in the constructor, and Fill then rewrites one line at a time.
// regional_ is a reference, so the settings must outlive the object.
class MonthPage {
  public:
    MonthPage(int month, int year, const RegionalSettings& regional)
        : month_(month), year_(year), regional_(regional), grid_(BuildMonthGrid(month, year)) {}

    void Fill(MarkedText& line, const TemplatePlace& place) const {
        // Zero characters after "$MONTH$" are consumed. It becomes the capitalised long month
        // name, a space and the year.
        Substitute(line, "$MONTH$", Match::IgnoreCase, 0, [&](std::string_view) {
            return Capitalise(regional_.LongMonthName(month_)) + " " + Decimal(year_);
        });
        // Rows 1 to 9 are searched, so "$7" to "$9" reach Row and raise a template error instead
        // of staying in the page.
        for (int r = 1; r <= 9; ++r) {
            const std::string name = DollarName(r);
            Substitute(line, name, Match::CaseSensitive, 2,
                       [&](std::string_view after) { return GridValue(r, after, place); });
        }
        for (int n = 1; n <= 7; ++n)
            Substitute(line, "$DW" + Decimal(n), Match::CaseSensitive, 1,
                       [&](std::string_view) { return Capitalise(regional_.ShortDayName(n)); });
        // "$W" and a row number give that row's week; "$W7" throws, because the grid has six rows.
        for (int n = 1; n <= 7; ++n)
            Substitute(line, "$W" + Decimal(n), Match::CaseSensitive, 1, [&](std::string_view) {
                return Decimal(Row(n, "$W" + Decimal(n), place).Week);
            });
        const int previousMonth = month_ == 1 ? 12 : month_ - 1;
        const int previousYear = month_ == 1 ? year_ - 1 : year_;
        const int nextMonth = month_ == 12 ? 1 : month_ + 1;
        const int nextYear = month_ == 12 ? year_ + 1 : year_;
        // January's previous month is December of the year before. The first of the two characters
        // after the name is kept as the link's last field.
        Substitute(line, "$P_MONTH", Match::IgnoreCase, 2, [&](std::string_view after) {
            return "$C_MONTH," + Decimal(previousMonth) + "," + Decimal(previousYear) + "," +
                   std::string(after.substr(0, 1));
        });
        // Unlike "$P_MONTH", this result ends with a double quote.
        Substitute(line, "$N_MONTH", Match::IgnoreCase, 2, [&](std::string_view after) {
            return "$C_MONTH," + Decimal(nextMonth) + "," + Decimal(nextYear) + "," +
                   std::string(after.substr(0, 1)) + '"';
        });
        // Inside each "$C_YEAR" link, only the first "$YEAR$" becomes the year.
        RewriteMonthLinks(line, "$C_YEAR", [&](MarkedText& link) {
            ReplaceFirst(link, "$YEAR$", Match::CaseSensitive, Decimal(year_));
            return link.TakeText();
        });
        // Each rewrite consumes the link up to its closing quote, so the three link kinds are
        // rewritten one after another on the same line.
        RewriteMonthLinks(line, "$C_WEEK", [&](MarkedText& link) { return WeekLink(link, place); });
        RewriteMonthLinks(line, "$C_DAY", [&](MarkedText& link) { return DayLink(link, place); });
    }

  private:
    const MonthGridRow& Row(int r, const std::string& what, const TemplatePlace& place) const {
        // what is the placeholder as written, quoted in the error message.
        if (r < 1 || r > 6)
            ThrowTemplateError(place, Quoted(what) + " names row " + Decimal(r) +
                                          "; the month grid has rows 1 to 6");
        return grid_.Rows[r - 1];
    }

    // "$" r c: column 0 is the row's week number, 1 to 7 its days (bold in the shown month).
    std::string GridValue(int r, std::string_view after, const TemplatePlace& place) const {
        const std::string name = DollarName(r);
        // The column digit is the first character after "$" and the row. DigitValue's negative
        // result for a non-digit, or an empty rest of line, is a template error.
        const int c = after.empty() ? -1 : DigitValue(after[0]);
        if (c < 0)
            ThrowTemplateError(place, Quoted(name) + " is followed by " + DescribeChar(after) +
                                          " where a column digit belongs");
        // The row is checked before the column, so "$78" reports the row.
        const MonthGridRow& row = Row(r, name + Decimal(c), place);
        if (c == 0) return Decimal(row.Week);
        if (c > 7)
            ThrowTemplateError(place, Quoted(name + Decimal(c)) + " names column " + Decimal(c) +
                                          "; columns run from 0 (week number) to 7");
        const MonthGridCell& cell = row.Cells[c - 1];
        // Only days of the shown month are bold. "$25" gives the day in row 2, column 5.
        return cell.CellKind == 1 ? "<b>" + Decimal(cell.Day) + "</b>" : Decimal(cell.Day);
    }

    // "$WEEK" r and one more character become the week of row r, then "$YEAR" and one more
    // character that row's week year.
    std::string WeekLink(MarkedText& link, const TemplatePlace& place) const {
        // row is set by the "$WEEK" replacement and read by the "$YEAR" one, so these two calls
        // must stay in this order.
        const MonthGridRow* row = nullptr;
        Substitute(
            link, "$WEEK", Match::CaseSensitive, 2,
            [&](std::string_view after) {
                const int r = after.empty() ? -1 : DigitValue(after[0]);
                if (r < 0)
                    ThrowTemplateError(place, "in the \"$C_WEEK\" link " + Quoted(link.Text()) +
                                                  " \"$WEEK\" is followed by " +
                                                  DescribeChar(after) +
                                                  " where a row digit belongs");
                row = &Row(r, "$WEEK" + Decimal(r), place);
                return Decimal(row->Week);
            },
            true);
        // A link without "$WEEK" would leave "$YEAR" with no row, so it is rejected here.
        if (!row)
            ThrowTemplateError(place, "the \"$C_WEEK\" link " + Quoted(link.Text()) +
                                          " names no row: it needs \"$WEEK\" and a row digit");
        Substitute(
            link, "$YEAR", Match::CaseSensitive, 1,
            [&](std::string_view) { return Decimal(row->WeekYear); }, true);
        return link.TakeText();
    }

    // Read by position, the "$" being character 1: row digit 10, column digit 11, X 13.
    std::string DayLink(const MarkedText& link, const TemplatePlace& place) const {
        const std::string& text = link.Text();
        // For example "$C_DAY,$$34,A" has row 3 at index 9, column 4 at index 10 and "A" at index
        // 12.
        if (text.size() < 11)
            ThrowTemplateError(place, "the \"$C_DAY\" link " + Quoted(text) +
                                          " is too short: characters 10 and 11 must be its row "
                                          "and column digits");
        const int r = DigitValue(text[9]), c = DigitValue(text[10]);
        if (r < 0 || c < 0)
            ThrowTemplateError(place, "the \"$C_DAY\" link " + Quoted(text) +
                                          " needs digits at characters 10 and 11 (row and "
                                          "column), not " +
                                          Quoted(text.substr(9, 2)));
        // The row is checked before the column; the message quotes the first 11 characters.
        const MonthGridRow& row = Row(r, text.substr(0, 11), place);
        if (c < 1 || c > 7)
            ThrowTemplateError(place, "the \"$C_DAY\" link " + Quoted(text) + " names column " +
                                          Decimal(c) + "; days are in columns 1 to 7");
        const MonthGridCell& cell = row.Cells[c - 1];
        int month = month_, year = year_;
        // Filler cells link to the neighbouring month, with the year rolling over at January and
        // December.
        if (cell.CellKind == 0) {
            month = month_ == 1 ? 12 : month_ - 1;
            year = month_ == 1 ? year_ - 1 : year_;
        } else if (cell.CellKind == 2) {
            month = month_ == 12 ? 1 : month_ + 1;
            year = month_ == 12 ? year_ + 1 : year_;
        }
        // The extra character is optional: a link 11 or 12 characters long ends with an empty
        // field.
        const std::string x = text.size() >= 13 ? text.substr(12, 1) : std::string();
        return "$C_DAY," + PageDayText(cell.Day, month, year) + "," + x;
    }

    int month_, year_;
    const RegionalSettings& regional_;
    MonthGrid grid_;
};

}  // namespace

// The grid is built before any line is read, so a bad month or year throws before output grows.
// Then each line has its size keys read and, when it has a "$", is filled in place.
void BuildMonthPage(int month, int year, const LineList& page, LineList& output, PageSize& size,
                    const RegionalSettings& regional) {
    // An empty template returns at once, leaving size and output as the caller set them.
    if (page.empty()) return;
    const MonthPage filler(month, year, regional);
    size = PageSize{};
    for (size_t i = 0; i < page.size(); ++i) {
        const TemplatePlace place{"month.htm", i + 1};
        ReadLineSizeKeys(page[i], size, place);
        // Every placeholder of the page starts with "$".
        if (page[i].find('$') == std::string::npos) {
            output.push_back(page[i]);
            continue;
        }
        MarkedText line(page[i]);
        filler.Fill(line, place);
        output.push_back(line.TakeText());
    }
}

void BuildYearPage(int year, const LineList& page, LineList& output, PageSize& size,
                   const RegionalSettings& regional) {
    static constexpr std::string_view kMonthNames[12] = {
        "$MONTH1$", "$MONTH2$", "$MONTH3$", "$MONTH4$",  "$MONTH5$",  "$MONTH6$",
        "$MONTH7$", "$MONTH8$", "$MONTH9$", "$MONTH10$", "$MONTH11$", "$MONTH12$"};
    std::string monthNames[12];
    // Month names are upper case in a to z only; other letters keep their case.
    for (int n = 1; n <= 12; ++n) monthNames[n - 1] = UpperCaseAscii(regional.LongMonthName(n));
    // Neither neighbour link is taken when it starts the line.
    auto neighbour = [](MarkedText& line, std::string_view name, int value) {
        const size_t pos = line.Find(name, Match::IgnoreCase);
        // A name at position 0 stays in the line as written.
        if (pos == std::string::npos || pos == 0) return;
        const size_t nameEnd = pos + name.size();
        const size_t available = line.FreeEnd(nameEnd) - nameEnd;
        const size_t taken = available < 2 ? available : 2;
        const std::string x = line.Text().substr(nameEnd, taken < 1 ? 0 : 1);
        line.Replace(pos, name.size() + taken, "$C_YEAR," + Decimal(value) + "," + x);
    };
    for (size_t i = 0; i < page.size(); ++i) {
        ReadLineSizeKeys(page[i], size, TemplatePlace{"year.htm", i + 1});
        if (page[i].find('$') == std::string::npos) {
            output.push_back(page[i]);
            continue;
        }
        MarkedText line(page[i]);
        // Only the first "$YEAR$" (matched case-sensitively) and the first of each month
        // placeholder (in any case) are replaced per line.
        ReplaceFirst(line, "$YEAR$", Match::CaseSensitive, Decimal(year));
        for (int n = 1; n <= 12; ++n)
            ReplaceFirst(line, kMonthNames[n - 1], Match::IgnoreCase, monthNames[n - 1]);
        neighbour(line, "$P_YEAR", year - 1);
        neighbour(line, "$N_YEAR", year + 1);
        output.push_back(line.TakeText());
    }
}

}  // namespace agendix
