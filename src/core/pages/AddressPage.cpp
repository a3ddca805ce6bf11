// The address book page: every contact in name order, under a heading per initial letter.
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

// Slot numbers that mark the contact item's placeholders. They start at 1, the number the letter
// item uses on its own pattern. kFirstNumber stands for "$SCAN$".
enum ContactSlot { kName = 1, kRecord, kTelephone, kFax, kMobile, kFirstNumber };

// True when every byte is a space or a control byte, and for empty text. Because the cast is to
// unsigned char, bytes above 0x7F (UTF-8) count as non-blank.
bool IsBlank(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > ' ') return false;
    return true;
}

// The first character of a name: its first UTF-8 sequence, a to z upper case.
std::string Initial(const std::string& name) {
    // The caller skips empty names, because name[0] needs at least one byte. The lead byte sets
    // the expected sequence length: from 0xF0 four bytes, from 0xE0 three, from 0xC0 two, and
    // anything else one.
    const unsigned char lead = static_cast<unsigned char>(name[0]);
    size_t length = 1;
    if (lead >= 0xF0) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = 3;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    size_t end = 1;
    // Only continuation bytes (10xxxxxx) that actually follow are taken, up to the expected length
    // and the end of the name. So a truncated sequence gives a shorter initial. "anna" gives "A";
    // for "Émile" the two bytes of "É" are kept unchanged.
    while (end < length && end < name.size() &&
           (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        ++end;
    return UpperCaseAscii(name.substr(0, end));
}

}  // namespace

// The book is loaded and sorted first, then the two item templates become patterns with numbered
// slots. The contacts are walked in order, emitting a letter heading whenever the escaped initial
// changes and one contact item each. The joined list replaces the page's start marker, and the
// whole output list is reassigned rather than appended to.
void BuildAddressPage(const LineList& page, const LineList& letterItem, const LineList& contactItem,
                      LineList& output, PageSize& size, const PageSources& sources) {
    // A missing book is a caller error, so this throws invalid_argument, not PageError.
    if (!sources.addressBook)
        throw std::invalid_argument("BuildAddressPage needs the address book");
    AddressBook& book = *sources.addressBook;
    // Even when this fails, the list below is built from whatever the book holds; it is then
    // replaced by the unreadable text.
    const bool bookRead = LoadPageAddressBook(sources);
    // Sorting makes names with the same initial adjacent, so each letter gets one heading per run.
    // It also leaves the ContactList sorted, as the header promises.
    book.SortByName();

    const std::string pageText = JoinLines(page);
    ReadTextSizeKeys(pageText, size, TemplatePlace{"address.htm", 0});

    MarkedText letter(JoinLines(letterItem));
    // Every "$LETTER$" gets slot 1; the letter callback ignores the slot and always returns the
    // initial.
    ReplaceEvery(letter, "$LETTER$", Match::CaseSensitive, "", 1);
    const ItemPattern letterPattern(letter);
    MarkedText contact(JoinLines(contactItem));
    ReplaceEvery(contact, "$NAME$", Match::CaseSensitive, "", kName);
    ReplaceEvery(contact, "$ID_RECORD$", Match::CaseSensitive, "", kRecord);
    ReplaceEvery(contact, "$TEL$", Match::CaseSensitive, "", kTelephone);
    ReplaceEvery(contact, "$FAX$", Match::CaseSensitive, "", kFax);
    ReplaceEvery(contact, "$CEL$", Match::CaseSensitive, "", kMobile);
    ReplaceEvery(contact, "$SCAN$", Match::CaseSensitive, "", kFirstNumber);
    const ItemPattern contactPattern(contact);

    std::string list;
    // Only a capacity estimate: each item's fixed text plus 64 bytes for its field values.
    list.reserve(book.Contacts.size() * (contactPattern.FixedSize() + 64));
    std::string current;
    bool hasCurrent = false;
    for (const ContactSummary& summary : book.Contacts) {
        // Contacts without a name get neither an item nor a heading.
        if (summary.Name.empty()) continue;
        const std::string initial = EscapeHtml(Initial(summary.Name));
        // Initials are compared after escaping and ASCII upper-casing. So "anna" and "Anna" share
        // a heading, but a lower and upper case non-ASCII letter each get their own.
        if (!hasCurrent || initial != current) {
            letterPattern.AppendTo(list, [&](int) -> const std::string& { return initial; });
            current = initial;
            hasCurrent = true;
        }
        contactPattern.AppendTo(list, [&](int slot) -> std::string {
            switch (slot) {
                case kName:
                    return EscapeHtml(summary.Name);
                case kRecord:
                    return Decimal(summary.Number);
                case kTelephone:
                    return EscapeHtml(summary.Telephone);
                case kFax:
                    return EscapeHtml(summary.Fax);
                case kMobile:
                    return EscapeHtml(summary.Mobile);
                // The default case is "$SCAN$": the first non-blank of telephone, mobile and fax,
                // in that order, or empty when all three are blank. Telephone " " with mobile
                // "0612" gives "0612".
                default:
                    if (!IsBlank(summary.Telephone)) return EscapeHtml(summary.Telephone);
                    if (!IsBlank(summary.Mobile)) return EscapeHtml(summary.Mobile);
                    if (!IsBlank(summary.Fax)) return EscapeHtml(summary.Fax);
                    return std::string();
            }
        });
    }

    // When the book cannot be read, the translated text stands in for the contact list.
    if (!bookRead) list = Tr(kUnreadableAddressBookText);
    MarkedText text(pageText);
    // Every start marker receives the same list.
    ReplaceEvery(text, "<!--START-->", Match::CaseSensitive, list);
    output = SplitLines(text.Text());
}

void BuildRequestedPage(const PageRequest& request, TemplateSet& templates, PageSize& size,
                        const PageSources& sources) {
    // Output and size are reset here, before the dispatch, so each generator starts from an empty
    // list and 0 x 0.
    templates.output.clear();
    size = PageSize{};
    switch (request.kind) {
        case PageKind::Month:
            BuildMonthPage(request.month, request.year, templates.month, templates.output, size,
                           sources.regional);
            break;
        case PageKind::Year:
            BuildYearPage(request.year, templates.year, templates.output, size, sources.regional);
            break;
        case PageKind::Week:
            BuildWeekPage(request.week, request.year, templates.week, templates.week_event,
                          templates.bd_week, templates.output, size, sources);
            break;
        case PageKind::Day:
            BuildDayPage(request.day, request.month, request.year, templates.day,
                         templates.day_event, templates.bd_day, templates.output, size, sources);
            break;
        case PageKind::Address:
            BuildAddressPage(templates.address, templates.address_letter, templates.address_body,
                             templates.output, size, sources);
            break;
        // The start page has no generator; asking for it is a caller error.
        case PageKind::Start:
            throw std::invalid_argument("the start page is not generated");
    }
}

}  // namespace agendix
