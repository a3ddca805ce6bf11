// Import and export at the sizes people bring: 10,000 events and 5,000 contacts. The goal is
// under a second for each.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/archive/ArchiveJournal.h"
#include "core/interchange/ICalendar.h"
#include "core/interchange/Interchange.h"
#include "core/interchange/VCard.h"
#include "core/platform/DateTime.h"

namespace agendix {
namespace {

// Returns the last two decimal digits, zero-padded: 7 gives "07", 2024 gives "24".
std::string TwoDigits(int n) {
    return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

// A Google-like export: a zone, a third of the events in it, one in four repeating, alarms,
// attendees and a folded description.
// spread: 20 events a day from 1 January 2024 (so that no day passes the 60 a day archive holds),
// else over the 84 days that month and day numbers 1 to 12 and 1 to 28 pair up into.
std::string CalendarText(int events, bool spread = false) {
    // The header declares one zone with a daylight rule and a standard rule. A third of the events
    // refer to that zone by its TZID.
    std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\nBEGIN:VTIMEZONE\r\n"
        "TZID:America/New_York\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\n"
        "DTSTART:19700308T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\n"
        "BEGIN:STANDARD\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nDTSTART:19701101T020000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    for (int i = 0; i < events; ++i) {
        // Without spread, month and day come from i modulo 12 and modulo 28: i = 13 gives month 2,
        // day 14, so "20240214". The pattern repeats after 84 events.
        std::string day = "2024" + TwoDigits(i % 12 + 1) + TwoDigits(i % 28 + 1);
        if (spread) {
            // With spread, i / 20 counts whole days from 1 January 2024. Events 0 to 19 fall on
            // that day and 20 to 39 on the next, so 10,000 events cover 500 days.
            const DateParts d = DecodeDate(EncodeDate(2024, 1, 1) + i / 20);
            day = std::to_string(d.year) + TwoDigits(d.month) + TwoDigits(d.day);
        }
        // Start hours run from 08 to 17.
        std::string hour = TwoDigits(8 + i % 10);
        text += "BEGIN:VEVENT\r\nUID:event-" + std::to_string(i) +
                "@bench\r\nDTSTAMP:20240101T000000Z\r\n";
        // The three kinds rotate by i modulo 3: a zoned start with an end 30 minutes later, a UTC
        // start with a 45-minute DURATION, and an all-day DATE value.
        if (i % 3 == 0)
            text += "DTSTART;TZID=America/New_York:" + day + "T" + hour +
                    "0000\r\nDTEND;TZID=America/New_York:" + day + "T" + hour + "3000\r\n";
        else if (i % 3 == 1)
            text += "DTSTART:" + day + "T" + hour + "0000Z\r\nDURATION:PT45M\r\n";
        else
            text += "DTSTART;VALUE=DATE:" + day + "\r\n";
        // Every fourth event (2,500 of 10,000) repeats on Mondays and Wednesdays 20 times, with
        // one excluded date at its own start.
        if (i % 4 == 0)
            text += "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=20\r\nEXDATE:" + day + "T" + hour +
                    "0000Z\r\n";
        // The description carries escaped commas and newlines and is folded. A CRLF followed by a
        // space continues the line, and iCalendar unfolding removes that first space, leaving one
        // space before "riga.". Every event also gets a location, an attendee, a category and one
        // display alarm 15 minutes before.
        text +=
            "SUMMARY:Riunione numero " + std::to_string(i) +
            "\r\nDESCRIPTION:Una descrizione abbastanza lunga da essere piegata su due righe\\, "
            "con accenti: àèìòù.\\nSeconda\r\n  riga.\r\nLOCATION:Sala " +
            std::to_string(i % 7) +
            "\r\nATTENDEE;CN=Anna Rossi;PARTSTAT=ACCEPTED:mailto:anna@example.com\r\n"
            "CATEGORIES:Lavoro\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Promemoria\r\n"
            "TRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\n";
    }
    // END:VCALENDAR closes the stream once, after all events.
    return text + "END:VCALENDAR\r\n";
}

// A mix of phone (2.1 quoted-printable), Apple (3.0) and 4.0 cards.
std::string ContactsText(int cards) {
    // Cards rotate by i modulo 3, so 5,000 cards give 1,667 of version 2.1, 1,667 of 3.0 and 1,666
    // of 4.0.
    std::string text;
    for (int i = 0; i < cards; ++i) {
        std::string n = std::to_string(i);
        switch (i % 3) {
            case 0:
                // Version 2.1 with quoted-printable values. The NOTE ends one physical line with
                // "=" before CRLF, a soft line break that joins it to the next line.
                text +=
                    "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:R=C3="
                    "B2ssi" +
                    n + ";Niccol=C3=B2;;;\r\nTEL;CELL;VOICE:+39 333 " + n +
                    "\r\nTEL;HOME:06 1234567\r\nEMAIL;HOME:n" + n +
                    "@example.it\r\nNOTE;ENCODING=QUOTED-PRINTABLE:Prima "
                    "riga=0D=0A=\r\nseconda.\r\n"
                    "BDAY:1975-04-15\r\nEND:VCARD\r\n";
                break;
            case 1:
                // The Apple-style card groups its properties under item1 and item2. A label is
                // tied to its phone by the shared group name, and the card carries a UID.
                text += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Bianchi" + n +
                        ";Giulia;;;\r\nFN:Giulia Bianchi" + n +
                        "\r\nitem1.TEL;type=CELL;type=pref:+39 347 " + n +
                        "\r\nitem1.X-ABLabel:Studio\r\nitem2.ADR;type=WORK:;;Corso Como "
                        "5;Milano;MI;20154;"
                        "Italia\r\nBDAY;X-APPLE-OMIT-YEAR=1604:1604-04-15\r\nUID:apple-" +
                        n + "\r\nEND:VCARD\r\n";
                break;
            default:
                // The 4.0 card gives its phone as a tel: URI with a quoted type list. BDAY --0415
                // is a month and day with no year.
                text += "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:" + n + "\r\nFN:Luca Verdi " +
                        n + "\r\nN:Verdi" + n +
                        ";Luca;;;\r\nTEL;VALUE=uri;TYPE=\"voice,home\";PREF=1:tel:+39-06-" + n +
                        "\r\nEMAIL;TYPE=work:luca" + n +
                        "@example.org\r\nBDAY:--0415\r\nGENDER:M\r\n"
                        "CATEGORIES:amici,calcetto\r\nEND:VCARD\r\n";
        }
    }
    return text;
}

// Fixes the process's local zone, so any local-time conversion through the C library gives the
// same results on every machine. tzset makes the new TZ take effect.
void UseRome() {
    setenv("TZ", "Europe/Rome", 1);
    tzset();
}

void BM_ParseCalendar10000(benchmark::State& state) {
    UseRome();
    std::string text = CalendarText(10000);
    for (auto _ : state) {
        CalendarParse parse = ParseCalendar(text);
        // The count check runs inside the timed loop and marks the run failed if any event is
        // missing.
        if (parse.items.size() != 10000) state.SkipWithError("not every event was read");
        benchmark::DoNotOptimize(parse);
    }
}
BENCHMARK(BM_ParseCalendar10000)->Unit(benchmark::kMillisecond);

void BM_WriteCalendar10000(benchmark::State& state) {
    UseRome();
    // Parsing happens once, before timing, so only WriteCalendar is measured. Both write
    // benchmarks pass the same second argument, so their figures compare.
    std::vector<CalendarItem> items = ParseCalendar(CalendarText(10000)).items;
    for (auto _ : state) benchmark::DoNotOptimize(WriteCalendar(items, 1717200000));
}
BENCHMARK(BM_WriteCalendar10000)->Unit(benchmark::kMillisecond);

// Events changed after import: every time is written anew, in its zone.
void BM_WriteChangedCalendar10000(benchmark::State& state) {
    UseRome();
    std::vector<CalendarItem> items = ParseCalendar(CalendarText(10000)).items;
    // Every generated event has one VALARM, which is what gives each parsed item an alarms[0]
    // whose trigger line can be cleared here.
    for (CalendarItem& item : items) {
        item.startLine.clear();
        item.endLine.clear();
        item.alarms[0].triggerLine.clear();
    }
    for (auto _ : state) benchmark::DoNotOptimize(WriteCalendar(items, 1717200000));
}
BENCHMARK(BM_WriteChangedCalendar10000)->Unit(benchmark::kMillisecond);

void BM_ParseContacts5000(benchmark::State& state) {
    std::string text = ContactsText(5000);
    for (auto _ : state) {
        ContactParse parse = ParseContacts(text);
        if (parse.cards.size() != 5000) state.SkipWithError("not every card was read");
        benchmark::DoNotOptimize(parse);
    }
}
BENCHMARK(BM_ParseContacts5000)->Unit(benchmark::kMillisecond);

void BM_WriteContacts5000(benchmark::State& state) {
    // Cards are parsed once, and the loop times writing all 5,000.
    std::vector<ContactCard> cards = ParseContacts(ContactsText(5000)).cards;
    for (auto _ : state) benchmark::DoNotOptimize(WriteContacts(cards));
}
BENCHMARK(BM_WriteContacts5000)->Unit(benchmark::kMillisecond);

// ---- Through the stores, as `agx import` and `agx export` do it ----------------------------

// A fresh program folder with the bench's files in it.
class TransferFolder {
  public:
    // mkdtemp fills in the pattern in place, and the run aborts if it fails. dir_ keeps a trailing
    // slash. The home subfolder does not exist until Empty is first called.
    TransferFolder() {
        std::string pattern = "/tmp/agendix-bench-transfer-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        dir_ = pattern + "/";
    }
    ~TransferFolder() { std::filesystem::remove_all(dir_); }

    std::string Home() const { return dir_ + "home/"; }
    // The temporary ofstream is flushed and closed at the end of the statement, so the file is
    // complete before its path is returned. Files go beside home, not inside it, so Empty leaves
    // them in place.
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ + name, std::ios::binary) << text;
        return dir_ + name;
    }
    // Removes home with everything in it, then makes it again, empty.
    void Empty() const {
        std::filesystem::remove_all(Home());
        std::filesystem::create_directories(Home());
    }

  private:
    std::string dir_;
};

// Flush to the disk on (1) as the organiser runs, or off (0) for the code's own share.
class SyncScope {
  public:
    // Saves the current global sync setting and restores it on destruction, so one benchmark's
    // choice does not carry into the next.
    explicit SyncScope(bool on) : was_(ArchiveSync()) { SetArchiveSync(on); }
    ~SyncScope() { SetArchiveSync(was_); }

  private:
    bool was_;
};

// A report counts as good only if it did not fail and its summary contains the expected phrase,
// such as "10000 added". Otherwise the summary becomes the error text.
void CheckReport(benchmark::State& state, const ImportReport& report, const char* expected) {
    if (report.failed || report.summary.find(expected) == std::string::npos)
        state.SkipWithError(report.summary.c_str());
}

// 10,000 events (2,500 of them repeating) into an empty folder: day archives, repeat store and
// the index beside them.
void BM_ImportCalendar10000(benchmark::State& state) {
    UseRome();
    // Argument 0 runs with flushing off, 1 with it on.
    const SyncScope sync(state.range(0) != 0);
    TransferFolder folder;
    // Spread keeps each day at 20 events, below the 60 a day archive holds.
    const std::string file = folder.Write("events.ics", CalendarText(10000, true));
    for (auto _ : state) {
        state.PauseTiming();
        // Clearing home is left out of the time, so each timed import starts from an empty folder.
        folder.Empty();
        state.ResumeTiming();
        Interchange interchange(folder.Home());
        CheckReport(state, interchange.ImportFile(file), "10000 added");
    }
}
// Iterations(1) gives a single timed import per argument.
BENCHMARK(BM_ImportCalendar10000)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same file again: every event found unchanged, nothing written.
void BM_ReimportCalendar10000(benchmark::State& state) {
    UseRome();
    TransferFolder folder;
    const std::string file = folder.Write("events.ics", CalendarText(10000, true));
    // The first import fills home with sync off, outside the timing. The timed iterations then
    // import the same file again and expect every event to be reported unchanged.
    folder.Empty();
    {
        const SyncScope sync(false);
        Interchange(folder.Home()).ImportFile(file);
    }
    for (auto _ : state) {
        Interchange interchange(folder.Home());
        CheckReport(state, interchange.ImportFile(file), "10000 unchanged");
    }
}
BENCHMARK(BM_ReimportCalendar10000)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_ExportCalendar10000(benchmark::State& state) {
    UseRome();
    TransferFolder folder;
    const std::string file = folder.Write("events.ics", CalendarText(10000, true));
    // The store is filled as in the reimport benchmark. Each iteration then exports the whole
    // store and fails on the first reported problem.
    folder.Empty();
    {
        const SyncScope sync(false);
        Interchange(folder.Home()).ImportFile(file);
    }
    for (auto _ : state) {
        Interchange interchange(folder.Home());
        std::vector<std::string> problems;
        const std::string text = interchange.ExportCalendar(problems);
        if (!problems.empty()) state.SkipWithError(problems[0].c_str());
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ExportCalendar10000)->Iterations(2)->Unit(benchmark::kMillisecond);

// 5,000 contacts: one address book entry each, the index beside them.
void BM_ImportContacts5000(benchmark::State& state) {
    // Works like the calendar import: flushing off (0) or on (1), home emptied outside the timing
    // before each import, and all 5,000 cards expected as added.
    const SyncScope sync(state.range(0) != 0);
    TransferFolder folder;
    const std::string file = folder.Write("contacts.vcf", ContactsText(5000));
    for (auto _ : state) {
        state.PauseTiming();
        folder.Empty();
        state.ResumeTiming();
        Interchange interchange(folder.Home());
        CheckReport(state, interchange.ImportFile(file), "5000 added");
    }
}
BENCHMARK(BM_ImportContacts5000)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ExportContacts5000(benchmark::State& state) {
    TransferFolder folder;
    const std::string file = folder.Write("contacts.vcf", ContactsText(5000));
    // The contacts are imported once, with flushing off, before the timed exports.
    folder.Empty();
    {
        const SyncScope sync(false);
        Interchange(folder.Home()).ImportFile(file);
    }
    for (auto _ : state) {
        Interchange interchange(folder.Home());
        std::vector<std::string> problems;
        const std::string text = interchange.ExportContacts(problems);
        if (!problems.empty()) state.SkipWithError(problems[0].c_str());
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ExportContacts5000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace agendix
