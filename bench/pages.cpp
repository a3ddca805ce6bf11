// Page generation from the default skin (or, without a built skin package, from small templates
// made here), over data the benchmark writes itself into a temporary program folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/addressbook/AddressBook.h"
#include "core/agenda/DayStore.h"
#include "core/agenda/RepeatStore.h"
#include "core/archive/Archive.h"
#include "core/archive/ArchiveJournal.h"
#include "core/pages/PageBuilders.h"
#include "core/platform/RegionalSettings.h"
#include "core/skins/SkinActivation.h"

namespace agendix {
namespace {

const FixedRegionalSettings kRegional;

TemplateSet BenchTemplates() {
    TemplateSet templates;
    const std::string package = std::string(AGENDIX_BINARY_DIR) + "/skins/default.agx";
    std::error_code ec;
    if (std::filesystem::is_regular_file(package, ec)) {
        Archive archive(package, false);
        ReadSkinTemplates(archive, templates, false);
        if (!templates.month.empty()) return templates;
    }
    // A compact stand-in with every kind of placeholder a page has.
    templates.month = {
        "<!-- xsize=340 -->", "<!-- ysize=300 -->",
        "<h1><a href=\"$P_MONTHx\"\">&lt;</a> $MONTH$ <a href=\"$N_MONTHx\">&gt;</a>",
        "<a href=\"$C_YEAR,$YEAR$,x\">year</a></h1>",
        "<tr><th></th><th>$DW1x</th><th>$DW2x</th><th>$DW3x</th><th>$DW4x</th>"
        "<th>$DW5x</th><th>$DW6x</th><th>$DW7x</th></tr>"};
    for (int r = 1; r <= 6; ++r) {
        std::string row = "<tr><td><a href=\"$C_WEEK,$WEEK" + std::to_string(r) +
                          "x,$YEARx,x\">$W" + std::to_string(r) + "x</a></td>";
        for (int c = 1; c <= 7; ++c) {
            const std::string rc = std::to_string(r) + std::to_string(c);
            row += "<td><a href=\"$C_DAY,xx" + rc + ",x\">$" + rc + "x</a></td>";
        }
        templates.month.push_back(row + "</tr>");
    }
    templates.year = {"<!-- xsize=620 -->",
                      "<h1><a href=\"$P_YEARx\"\">&lt;</a> $YEAR$ "
                      "<a href=\"$N_YEARx\"\">&gt;</a></h1>"};
    for (int m = 1; m <= 12; ++m)
        templates.year.push_back("<a href=\"$C_MONTH," + std::to_string(m) + ",$YEAR$,x\">$MONTH" +
                                 std::to_string(m) + "$</a>");
    templates.week = {"<!-- xsize=340 -->", "<h1>$MONTH1$ - $MONTH2$ ($WEEKNR$)</h1>",
                      "<a href=\"$P_WEEKx\">&lt;</a><a href=\"$N_WEEKx\">&gt;</a>",
                      "<a href=\"$C_MONTH,$MESE1$,$YEAR1$,x\">month</a>"};
    for (int n = 1; n <= 7; ++n) {
        const std::string d = std::to_string(n);
        templates.week.push_back("<h2><a href=\"$C_DAY,$GMA" + d + "$,x\">$DW" + d + "x $D" + d +
                                 "x</a></h2><ul><!--DAY" + d + "--></ul>");
    }
    templates.week_event = {
        "<li><a href=\"$EVENT$ID$\"><img src=\"$ICON$\"> $TIME$ "
        "$EVENT_TITLE$</a></li>"};
    templates.bd_week = {"<li><a href=\"$C_EDIT_ADDR,$ID_RECORD$\">$BDAY_NAME$</a></li>"};
    templates.day = {"<!-- xsize=340 -->",
                     "<img src=\"$DAY1$\"><img src=\"$DAY2$\"> $DOW$ $MONTH$",
                     "<a href=\"$C_CWEEKx\">week</a> <a href=\"$C_CMONTHx\">month</a>",
                     "<ul><!--start events--></ul>",
                     "<p><!--start note--></p>",
                     "<ul><!--bday --></ul>"};
    templates.day_event = {
        "<li><a href=\"$EVENT$ID$\"><img src=\"$ICON$\"> $TIME$ "
        "$EVENT_TITLE$</a>",
        "<div><!--event text--></div></li>"};
    templates.bd_day = templates.bd_week;
    templates.address = {"<!-- xsize=340 -->", "<!-- ysize=460 -->", "<table>", "<!--START-->",
                         "</table>"};
    templates.address_letter = {"<tr><th colspan=2>$LETTER$</th></tr>"};
    templates.address_body = {
        "<tr><td><a href=\"$C_EDIT_ADDR,$ID_RECORD$\">$NAME$</a></td>"
        "<td>$SCAN$</td></tr>"};
    return templates;
}

// A program folder holding the week of 5 January 2004, each day with 60 events and notes.
class BenchFolder {
  public:
    BenchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "agendix-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir_ = pattern + "/";
        std::filesystem::create_directories(dir_ + "day");
        std::filesystem::create_directories(dir_ + "rubrica");
        store = std::make_unique<DayStore>(dir_);
        book = std::make_unique<AddressBook>(dir_);
        for (int d = 5; d <= 11; ++d) {
            const DateTime day = EncodeDate(2004, 1, d);
            store->DayEvents.clear();
            for (int n = 1; n <= kMaxDayEvents; ++n) {
                EventRecord event;
                event.Id.assign(MakeEventId(n, day));
                event.Start = day + EncodeTime(7 + n / 5, (n * 7) % 60, 0);
                event.End = event.Start + EncodeTime(1, 0, 0);
                event.Notify = n % 3 == 0;
                event.Done = n % 7 == 0;
                event.Title.assign("Event number " + std::to_string(n) + " of the day");
                event.Description.assign("A longer description of event " + std::to_string(n) +
                                         "\r\nwith <b>two</b> lines\r\n");
                store->DayEvents.push_back(event);
            }
            const std::string key = DayKey(d, 1, 2004);
            store->SaveDayEvents(key);
            Archive archive(store->DayArchivePath(key));
            archive.WriteEntryText("notes.dat",
                                   "Call the plumber <today>\r\nBuy milk & bread\r\nPay rent\r\n");
        }
        book->ListLoaded = true;
        for (int i = 0; i < 300; ++i) book->Contacts.push_back(Contact(i));
    }
    ~BenchFolder() {
        store.reset();
        book.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Contacts with names spread over the alphabet; every 40th has a birthday in early January.
    static ContactSummary Contact(int i) {
        static const char* const kSurnames[] = {"Rossi", "bianchi", "Verdi",  "Esposito",
                                                "Russo", "Ferrari", "romano", "Colombo",
                                                "Ricci", "Marino",  "Greco",  "Bruno"};
        ContactSummary contact;
        contact.Number = i;
        contact.Name = std::string(1, static_cast<char>('A' + (i * 7) % 26)) + kSurnames[i % 12] +
                       " Nome" + std::to_string(i);
        contact.Telephone = i % 4 == 0 ? "   " : "06 " + std::to_string(1000000 + i);
        contact.Mobile = "333 " + std::to_string(2000000 + i);
        contact.Fax = i % 5 == 0 ? "06 555" : "";
        if (i % 40 == 0) contact.BirthdayKey = "010" + std::to_string(5 + (i / 40) % 5);
        contact.BirthdayNotice = true;
        return contact;
    }

    PageSources Sources() const {
        return PageSources{kRegional, store.get(), book.get(), nullptr, repeats.get()};
    }

    // 200 repeating events of the rules people keep, started between 2000 and 2003, so that every
    // day of the benchmark weeks holds some of them besides its 60 stored events.
    void AddRepeatingEvents() {
        static const char* const kRules[] = {
            "FREQ=WEEKLY",
            "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH",
            "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR",
            "FREQ=MONTHLY",
            "FREQ=MONTHLY;BYDAY=2TU",
            "FREQ=YEARLY",
            "FREQ=DAILY;INTERVAL=3",
            "FREQ=WEEKLY;BYDAY=SA;COUNT=500",
        };
        const bool was = ArchiveSync();
        SetArchiveSync(false);
        repeats = std::make_unique<RepeatStore>(dir_);
        repeats->Load();
        for (int k = 0; k < 200; ++k) {
            const DateTime start =
                EncodeDate(2000 + k % 4, 1 + k % 12, 1 + k % 28) + EncodeTime(8 + k % 10, 30, 0);
            RepeatingEvent series;
            series.fields.start = start;
            series.fields.end = start + 1.0 / 24;
            series.fields.title = "Repeating event " + std::to_string(k);
            series.fields.notify = k % 2 == 0;
            series.rule = FromRRule(kRules[k % std::size(kRules)], start).rule;
            std::string problem;
            if (repeats->Add(series, problem) < 0) std::abort();
        }
        SetArchiveSync(was);
    }

    std::unique_ptr<DayStore> store;
    std::unique_ptr<RepeatStore> repeats;
    std::unique_ptr<AddressBook> book;

  private:
    std::string dir_;
};

void BM_MonthPage(benchmark::State& state) {
    TemplateSet templates = BenchTemplates();
    for (auto _ : state) {
        templates.output.clear();
        PageSize size;
        BuildMonthPage(1, 2005, templates.month, templates.output, size, kRegional);
        benchmark::DoNotOptimize(templates.output.data());
    }
}
BENCHMARK(BM_MonthPage)->Unit(benchmark::kMicrosecond);

void BM_YearPage(benchmark::State& state) {
    TemplateSet templates = BenchTemplates();
    for (auto _ : state) {
        templates.output.clear();
        PageSize size;
        BuildYearPage(2005, templates.year, templates.output, size, kRegional);
        benchmark::DoNotOptimize(templates.output.data());
    }
}
BENCHMARK(BM_YearPage)->Unit(benchmark::kMicrosecond);

// Reading a day stamps its entries' last use, which the archive commits with a flush to the disk
// unless told otherwise: argument 1 measures with the flush, 0 without (the generator's own work).
class ArchiveSyncScope {
  public:
    explicit ArchiveSyncScope(bool on) : was_(ArchiveSync()) { SetArchiveSync(on); }
    ~ArchiveSyncScope() { SetArchiveSync(was_); }

  private:
    bool was_;
};

void BM_WeekPage420EventsAndNotes(benchmark::State& state) {
    TemplateSet templates = BenchTemplates();
    BenchFolder folder;
    const ArchiveSyncScope sync(state.range(0) != 0);
    for (auto _ : state) {
        templates.output.clear();
        PageSize size;
        BuildWeekPage(1, 2004, templates.week, templates.week_event, templates.bd_week,
                      templates.output, size, folder.Sources());
        benchmark::DoNotOptimize(templates.output.data());
    }
}
BENCHMARK(BM_WeekPage420EventsAndNotes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// With 200 repeating events. Week 1 of 2004: every day already holds 60 stored events, so the
// occurrences are counted and the day says how many more it holds; week 2: the days hold only
// occurrences, all of them shown. Arguments: flush on (1) or off (0), the week.
void BM_WeekPage420EventsAnd200Repeating(benchmark::State& state) {
    TemplateSet templates = BenchTemplates();
    BenchFolder folder;
    folder.AddRepeatingEvents();
    const ArchiveSyncScope sync(state.range(0) != 0);
    for (auto _ : state) {
        templates.output.clear();
        PageSize size;
        BuildWeekPage(static_cast<int>(state.range(1)), 2004, templates.week, templates.week_event,
                      templates.bd_week, templates.output, size, folder.Sources());
        benchmark::DoNotOptimize(templates.output.data());
    }
}
BENCHMARK(BM_WeekPage420EventsAnd200Repeating)
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

// The week page's reads alone (seven LoadDay calls, no flush), for telling the page's own share.
void BM_LoadWeekDaysOnly(benchmark::State& state) {
    BenchFolder folder;
    const ArchiveSyncScope sync(false);
    for (auto _ : state)
        for (int d = 5; d <= 11; ++d)
            benchmark::DoNotOptimize(folder.store->LoadDay(DayKey(d, 1, 2004), true, true));
}
BENCHMARK(BM_LoadWeekDaysOnly)->Unit(benchmark::kMicrosecond);

void BM_DayPage60Events(benchmark::State& state) {
    TemplateSet templates = BenchTemplates();
    BenchFolder folder;
    const ArchiveSyncScope sync(state.range(0) != 0);
    for (auto _ : state) {
        templates.output.clear();
        PageSize size;
        BuildDayPage(7, 1, 2004, templates.day, templates.day_event, templates.bd_day,
                     templates.output, size, folder.Sources());
        benchmark::DoNotOptimize(templates.output.data());
    }
}
BENCHMARK(BM_DayPage60Events)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The list as the address book holds it after loading: already in name order.
void BM_AddressPage10000Contacts(benchmark::State& state) {
    TemplateSet templates = BenchTemplates();
    BenchFolder folder;
    folder.book->Contacts.clear();
    for (int i = 0; i < 10000; ++i) folder.book->Contacts.push_back(BenchFolder::Contact(i));
    folder.book->SortByName();
    for (auto _ : state) {
        templates.output.clear();
        PageSize size;
        BuildAddressPage(templates.address, templates.address_letter, templates.address_body,
                         templates.output, size, folder.Sources());
        benchmark::DoNotOptimize(templates.output.data());
    }
}
BENCHMARK(BM_AddressPage10000Contacts)->Unit(benchmark::kMillisecond);

// The same over a list in no order (as a store holds it before its first sort): the sort is then
// quick, and the figure is mostly the page's own work.
void BM_AddressPage10000ContactsUnsorted(benchmark::State& state) {
    TemplateSet templates = BenchTemplates();
    BenchFolder folder;
    std::vector<ContactSummary> unsorted;
    for (int i = 0; i < 10000; ++i) unsorted.push_back(BenchFolder::Contact((i * 7919) % 10000));
    for (auto _ : state) {
        state.PauseTiming();
        folder.book->Contacts = unsorted;
        templates.output.clear();
        state.ResumeTiming();
        PageSize size;
        BuildAddressPage(templates.address, templates.address_letter, templates.address_body,
                         templates.output, size, folder.Sources());
        benchmark::DoNotOptimize(templates.output.data());
    }
}
BENCHMARK(BM_AddressPage10000ContactsUnsorted)->Unit(benchmark::kMillisecond);

// The part of the address book page that is the store's name sort of the list.
void BM_SortAddressBook10000Sorted(benchmark::State& state) {
    BenchFolder folder;
    folder.book->Contacts.clear();
    for (int i = 0; i < 10000; ++i) folder.book->Contacts.push_back(BenchFolder::Contact(i));
    folder.book->SortByName();
    for (auto _ : state) folder.book->SortByName();
}
BENCHMARK(BM_SortAddressBook10000Sorted)->Unit(benchmark::kMillisecond);

// Hostile templates: one line holding a placeholder (or a link) n times. The time grows with n,
// not with its square (8,000 "$MONTH$" on a line once took 2.1 s).
std::string Repeated(const std::string& unit, int64_t times) {
    std::string text;
    for (int64_t i = 0; i < times; ++i) text += unit;
    return text;
}

// A month template of one line: unit repeated state.range(0) times.
void BuildMonthLine(benchmark::State& state, const std::string& unit) {
    const LineList page = {Repeated(unit, state.range(0))};
    for (auto _ : state) {
        LineList output;
        PageSize size;
        BuildMonthPage(1, 2005, page, output, size, kRegional);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetComplexityN(state.range(0));
}

void BM_MonthLineOfRepeatedPlaceholders(benchmark::State& state) {
    BuildMonthLine(state, "$MONTH$ ");
}
BENCHMARK(BM_MonthLineOfRepeatedPlaceholders)
    ->RangeMultiplier(4)
    ->Range(1000, 64000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_MonthLineOfRepeatedDayLinks(benchmark::State& state) {
    BuildMonthLine(state, "<a href=\"$C_DAY,xx15,x\">$15x</a>");
}
BENCHMARK(BM_MonthLineOfRepeatedDayLinks)
    ->RangeMultiplier(4)
    ->Range(1000, 64000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// The week page: a line of day markers and one-month headings, over a week of 420 events.
void BM_WeekLineOfRepeatedMarkers(benchmark::State& state) {
    TemplateSet templates = BenchTemplates();
    BenchFolder folder;
    const ArchiveSyncScope sync(false);
    const LineList page = {Repeated("$MONTH1$ - $MONTH2$ <!--DAY3--> $D3x", state.range(0))};
    for (auto _ : state) {
        LineList output;
        PageSize size;
        BuildWeekPage(1, 2004, page, templates.week_event, templates.bd_week, output, size,
                      folder.Sources());
        benchmark::DoNotOptimize(output.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WeekLineOfRepeatedMarkers)
    ->RangeMultiplier(4)
    ->Range(16, 4096)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace agendix
