// The program's share of a view change: a link command read by the dispatcher, the page made from
// the default skin over a day with 20 events, written to the page file and handed to the browser
// (which here does nothing). The browser's own loading comes on top of these figures.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/addressbook/AddressBook.h"
#include "core/agenda/DayStore.h"
#include "core/app/Defaults.h"
#include "core/app/MainForm.h"
#include "core/app/Startup.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;

// One object stands in for the browser, the main window, both message views and the shell, so the
// form gets a single instance in each of those roles. Every call returns at once, and LoadFile
// doing nothing keeps the browser's own loading out of the figures.
class QuietViews final : public BrowserView,
                         public MainWindowView,
                         public MessageDialogView,
                         public MessageBoxView,
                         public Shell {
  public:
    void LoadFile(const std::string&) override {}
    bool CanPrint() override { return false; }
    void Print(bool) override {}
    void SetBounds(const Bounds&) override {}
    void SetClientSize(const ClientSize&) override {}
    ClientSize WorkArea() override { return {}; }
    void DockToTop() override {}
    void Dock() override {}
    void ConfigureFrame(const MainFrameSettings&) override {}
    bool IsShown() override { return true; }
    bool IsMinimized() override { return false; }
    void MinimizeToTray() override {}
    void HideTaskbarEntry() override {}
    void Restore() override {}
    void BringToFront() override {}
    void SetTrayIcon(bool) override {}
    void Quit() override {}
    // Ask answers 2 without showing anything, whatever the question.
    int Ask(const std::string&, const std::string&, const std::string&) override { return 2; }
    void ShowMessageBox(const std::string&, MessageBoxIcon) override {}
    // Open reports success without opening anything.
    bool Open(const std::string&) override { return true; }
};

// No editor window opens while the links are followed.
class QuietEditors final : public Editors {
  public:
    // Each editor call returns a fixed value at once, so a link that would open an editor costs
    // only its dispatch.
    int NewEventForDate(DateTime) override { return 0; }
    int EditEvent(const EventRef&, bool) override { return -1; }
    int DeleteDayEvents(const EventRef&) override { return 0; }
    bool EditDayNotes(const EventRef&) override { return false; }
    bool DeleteDayNotes(const EventRef&) override { return false; }
    int NewContact() override { return 0; }
    int EditContact(int) override { return 0; }
    int ShowSkinManager() override { return 0; }
    void ShowCredits() override {}
};

struct Program {
    // The form is handed views in five of its slots and editors in one, so every view request it
    // makes lands in QuietViews and every editor request in QuietEditors.
    Program()
        : appDir(MakeFolder()),
          skins(appDir),
          startup(appDir, skins, views),
          days(appDir),
          book(appDir),
          generators(regional, &days, &book),
          settings(SettingsPath(appDir)),
          editors(),
          form(MainFormParts{appDir,
                             {},
                             startup.Templates(),
                             startup.Page(),
                             generators,
                             views,
                             views,
                             views,
                             views,
                             editors,
                             views,
                             settings}) {}
    // Removes the whole temporary folder, with the day archive and the page files the run wrote
    // into it.
    ~Program() { fs::remove_all(appDir); }

    // Makes a fresh folder under /tmp with a skins subfolder holding the default skin copied from
    // the build tree. mkdtemp fills in the XXXXXX in place, and the returned path ends in a slash
    // so that names can be appended directly.
    static std::string MakeFolder() {
        char pattern[] = "/tmp/agendix-bench-XXXXXX";
        const std::string folder = std::string(mkdtemp(pattern)) + "/";
        fs::create_directories(folder + "skins");
        fs::copy_file(std::string(AGENDIX_BINARY_DIR) + "/skins/default.agx",
                      folder + "skins/default.agx");
        return folder;
    }

    // Returns false, without adding events, when startup reports nonzero. Otherwise it stores
    // today's 20 events before the form is created, so the form's first page is built over them.
    bool Start() {
        if (startup.Run() != 0) return false;
        const DateTime today = DateOf(DefaultClock().Now());
        for (int i = 1; i <= 20; ++i) {
            EventRecord record;
            record.Id.assign(MakeEventId(i, today));
            // Starts step by 1/48 from today's value: event 1 at today + 1/48, event 20 at today +
            // 20/48.
            record.Start = today + i / 48.0;
            record.Title.assign("Evento numero " + std::to_string(i));
            record.Description.assign("Una descrizione di qualche riga per l'evento.");
            days.DayEvents.push_back(record);
        }
        // All 20 records go to the day archive under today's key from DayKeyOf.
        days.SaveDayEvents(DayKeyOf(today));
        // The form is created and then given its first activation, as a window is first shown,
        // before any link is followed.
        form.OnCreate();
        form.Activated(Activation::FirstShow);
        return true;
    }

    // The key is day-month-year with zero padding: 5 January 2004 gives "05-01-2004".
    static std::string DayKeyOf(DateTime date) {
        const DateParts d = DecodeDate(date);
        char text[16];
        std::snprintf(text, sizeof text, "%02d-%02d-%04d", d.day, d.month, d.year);
        return text;
    }

    // Declaration order is construction order. appDir must stay first, and regional and views must
    // stay ahead of skins, startup and generators, which receive them in the constructor.
    std::string appDir;
    FixedRegionalSettings regional;
    QuietViews views;
    ProgramSkinSetup skins;
    Startup startup;
    DayStore days;
    AddressBook book;
    ProgramPageGenerators generators;
    Settings settings;
    QuietEditors editors;
    MainForm form;
};

// Each benchmark builds its own program folder and form outside the timed loop. A start-up failure
// skips the benchmark rather than timing a half-built form.
void Follow(benchmark::State& state, const std::string& target) {
    Program program;
    if (!program.Start()) {
        state.SkipWithError("start-up failed");
        return;
    }
    const std::string url = "file://" + program.appDir + "current/" + target;
    for (auto _ : state) {
        bool cancel = false;
        // Each iteration follows the same link as a user click. cancel is reset first and kept
        // alive, so the call's effect on it is not optimised away.
        program.form.FollowLink(url, cancel, Initiator::User);
        benchmark::DoNotOptimize(cancel);
    }
}

// The four $...$ targets are link commands the form dispatches. page.htm is a plain page name, for
// comparison.
void BM_LinkToMonth(benchmark::State& state) {
    Follow(state, "$MONTH_NOW$");
}
void BM_LinkToWeek(benchmark::State& state) {
    Follow(state, "$WEEK_NOW$");
}
void BM_LinkToDay(benchmark::State& state) {
    Follow(state, "$DAY_NOW$");
}
void BM_LinkToYear(benchmark::State& state) {
    Follow(state, "$YEAR_NOW$");
}
void BM_OrdinaryPage(benchmark::State& state) {
    Follow(state, "page.htm");
}

BENCHMARK(BM_LinkToMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkToWeek)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkToDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkToYear)->Unit(benchmark::kMillisecond);
// The ordinary page is reported in microseconds, the commands in milliseconds.
BENCHMARK(BM_OrdinaryPage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace agendix
