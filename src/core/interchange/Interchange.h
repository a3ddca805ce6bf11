#pragma once
// Import and export of whole files over a program folder, as `agx import` and `agx export` and
// the program's drop of a file do them: the stores, the RepeatStore and both bridges opened for
// the folder, every event and contact of a file put in one batch.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace agendix {

class DayStore;
class RepeatStore;
class CalendarBridge;
class ContactBridge;
struct CalendarGroup;
struct CalendarItem;
struct CalendarParse;
struct CalendarSource;

struct ImportReport {
    // "FILE: events: 3 added, 1 updated, 5 unchanged, 2 skipped".
    std::string summary;
    // One line per item skipped, per note on an item stored with a change, per problem of the
    // file ("skipped: the event x: the day 05-05-2024 already holds 60 events").
    std::vector<std::string> details;
    bool failed = false;  // the file could not be read at all, or nothing in it was readable
    int skipped = 0;      // items left out (each named in details)
};

class Interchange {
  public:
    // appDir ends in "/". Reads the repeat store; raises ArchiveError when it cannot be read.
    explicit Interchange(const std::string& appDir);
    // Over the program's own stores (not owned, repeats loaded), so that its views see what an
    // import brought; the address book's list is then to be read again (ListLoaded = false).
    Interchange(const std::string& appDir, DayStore& days, RepeatStore& repeats);
    ~Interchange();

    // An .ics or .vcf file (by its name, else by its first line).
    ImportReport ImportFile(const std::string& path);
    // The same for a text already read; name is used in the report.
    ImportReport ImportText(const std::string& name, const std::string& text);

    // Every event as one VCALENDAR; every contact as vCard 4.0. problems gets one line per item
    // that could not be read from the stores.
    std::string ExportCalendar(std::vector<std::string>& problems);
    std::string ExportContacts(std::vector<std::string>& problems);

    CalendarBridge& Calendar() { return *calendar_; }
    ContactBridge& Contacts() { return *contacts_; }

  private:
    // kind: 'c' calendar, 'v' contacts, 0 by its first line. The bytes are made UTF-8 first.
    ImportReport ImportBytes(const std::string& name, std::string bytes, char kind);
    ImportReport ImportCalendar(const std::string& name, const std::string& text);
    // read runs ReadCalendarEvents over the file's text from its start (it is read twice).
    using CalendarText = std::function<void(
        CalendarParse&, const std::function<void(CalendarItem&&, CalendarSource&&)>&)>;
    ImportReport ImportCalendar(const std::string& name, const CalendarText& read);
    ImportReport ImportContacts(const std::string& name, const std::string& text);
    // The items to put for one UID of a file, with what the calendar already holds of it: a
    // changed occurrence joins its series, and changes that came before their series stay.
    std::vector<CalendarItem> WithStoredOccurrences(CalendarGroup& group, std::string& note);

    std::unique_ptr<DayStore> ownDays_;
    std::unique_ptr<RepeatStore> ownRepeats_;
    std::unique_ptr<CalendarBridge> calendar_;
    std::unique_ptr<ContactBridge> contacts_;
};

}  // namespace agendix
