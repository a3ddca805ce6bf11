// Due reminders reaching the desktop's notification service, and the tray icon registering with
// a panel's StatusNotifierWatcher, each on a private session bus where a recording service
// (RecordingDesktopServices.py) plays the desktop. The outer tests start the bus and the service
// and run the inner ones there.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <wx/app.h>
#include <wx/frame.h>

#include "WxTestSupport.h"
#include "core/agenda/DayStore.h"
#include "core/platform/Clock.h"
#include "core/platform/RegionalSettings.h"
#include "core/skins/SkinActivation.h"
#include "gui/agenda/ReminderWindow.h"
#include "gui/app/DesktopNotifications.h"
#include "gui/app/StatusNotifierTray.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;
using testing::Pump;
using testing::PumpUntil;

const char* LogPath() {
    return std::getenv("AGENDIX_DESKTOP_LOG");
}

bool Inside() {
    return LogPath() != nullptr;
}

std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::ifstream in(LogPath());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The recorded calls of one kind whose line holds every one of parts.
std::vector<std::string> Calls(const std::string& call,
                               const std::vector<std::string>& parts = {}) {
    std::vector<std::string> found;
    for (const std::string& line : LogLines()) {
        if (line.find("\"call\": \"" + call + "\"") == std::string::npos) continue;
        bool all = true;
        for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
        if (all) found.push_back(line);
    }
    return found;
}

unsigned IdOf(const std::string& line) {
    std::smatch match;
    if (!std::regex_search(line, match, std::regex("\"id\": ([0-9]+)"))) return 0;
    return static_cast<unsigned>(std::stoul(match[1]));
}

// The user picks action on the notification id, at the service.
void UserPicks(unsigned id, const char* action) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.agendix.Recorder", "Invoke", g_variant_new("(us)", id, action), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    EXPECT_NE(reply, nullptr);
    if (reply) g_variant_unref(reply);
    g_object_unref(bus);
}

// Runs what was posted with CallAfter.
void RunPosted() {
    for (int k = 0; k < 10; ++k) {
        wxTheApp->ProcessPendingEvents();
        Pump(10);
    }
}

// Runs this program's inner test on a private session bus with the services named (or none),
// recording into a fresh log; the inner test's output, "FAILED RUN" first when it failed.
std::string RunOnPrivateBus(const std::string& inner, const std::string& services) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string folder = ::testing::TempDir();
    const std::string log = folder + "agendix-desktop-" + std::to_string(::getpid()) + ".log";
    const std::string ready = log + ".ready";
    std::remove(log.c_str());
    std::remove(ready.c_str());
    std::string script;
    if (services == "dunst") {
        // dunst, as a desktop runs it, with a rule that runs a script for every notification;
        // the script records what dunst shows.
        const std::string recorder = folder + "agendix-dunst-record.sh";
        const std::string config = folder + "agendix-dunstrc";
        std::ofstream(recorder) << "#!/bin/sh\nprintf 'summary=%s\\nbody=%s\\n---\\n' \"$2\" "
                                   "\"$3\" >> \"$AGENDIX_DESKTOP_LOG\"\n";
        fs::permissions(recorder, fs::perms::owner_all);
        std::ofstream(config)
            << "[global]\n    markup = full\n[record]\n    summary = \"*\"\n    script = "
            << recorder << "\n";
        script = "dunst -config \"" + config +
                 "\" >/dev/null 2>&1 & "
                 "for i in $(seq 100); do gdbus call --session --dest org.freedesktop.DBus "
                 "--object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner "
                 "org.freedesktop.Notifications | grep -q true && break; sleep 0.1; done; ";
    } else if (!services.empty()) {
        script = "/usr/bin/python3 \"$services\" \"$AGENDIX_DESKTOP_LOG\" " + services +
                 " > \"$ready\" & "
                 "for i in $(seq 100); do grep -q ready \"$ready\" && break; sleep 0.1; done; ";
    }
    script += "\"" + self + "\" --gtest_filter=" + inner + "; status=$?; kill $! 2>/dev/null; " +
              "exit $status";
    // A bus that starts no service on demand: only the services named here run on it (an
    // installed notification daemon would otherwise be started by the first notification).
    const std::string busConfig = folder + "agendix-session-bus.conf";
    std::ofstream(busConfig)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
           "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
           "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
           "</busconfig>\n";
    const std::string command =
        "AGENDIX_DESKTOP_LOG='" + log + "' ready='" + ready +
        "' services='" AGENDIX_SOURCE_DIR
        "/tests/gui/RecordingDesktopServices.py' /usr/bin/dbus-run-session --config-file='" +
        busConfig + "' -- sh -c '" + script + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "FAILED RUN: popen";
    std::string output;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
    const int status = ::pclose(pipe);
    std::remove(log.c_str());
    std::remove(ready.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "FAILED RUN\n" + output;
    return output;
}

void ExpectInnerPassed(const std::string& inner, const std::string& services) {
    for (const char* tool : {"/usr/bin/dbus-run-session", "/usr/bin/python3"})
        if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    const std::string output = RunOnPrivateBus(inner, services);
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
}

// A program folder with the test home's skins activated, and 12 December 2026 at 09:00 with
// two events whose reminders are due: breakfast at 08:00 and a train at 08:30.
struct DueDay {
    DueDay()
        : root(fs::temp_directory_path() / ("agendix_gui_desktop_" + std::to_string(::getpid()))),
          days((fs::create_directories(root / "day"), root.string() + "/")),
          clock(EncodeDate(2026, 12, 12) + EncodeTime(9, 0, 0)) {
        if (const char* home = std::getenv("AGENDIX_HOME");
            home && fs::is_directory(fs::path(home) / "skins"))
            fs::copy(fs::path(home) / "skins", root / "skins", fs::copy_options::recursive);
        Store(false);
    }
    ~DueDay() { fs::remove_all(root); }
    void Store(bool breakfastDone) {
        EventRecord breakfast;
        breakfast.Id.assign("0112-12-2026");
        breakfast.Start = EncodeDate(2026, 12, 12) + EncodeTime(8, 0, 0);
        breakfast.End = breakfast.Start;
        breakfast.Notify = 1;
        breakfast.Done = breakfastDone ? 1 : 0;
        breakfast.Title.assign("Colazione");
        breakfast.Description.assign("Pane & <burro>");
        EventRecord train = breakfast;
        train.Id.assign("0212-12-2026");
        train.Start = EncodeDate(2026, 12, 12) + EncodeTime(8, 30, 0);
        train.Done = 0;
        train.Advance = 10;
        train.Title.assign("Treno");
        train.Description.assign("");
        days.DayEvents = {breakfast, train};
        EXPECT_EQ(days.SaveDayEvents("12-12-2026"), kDaySaved);
    }
    std::string AppDir() const { return root.string() + "/"; }

    fs::path root;
    DayStore days;
    FixedClock clock;
    FixedRegionalSettings regional;
};

TEST(DesktopInside, DueRemindersReachTheNotificationService) {
    if (!Inside()) GTEST_SKIP() << "runs inside DesktopNotifications.OnAPrivateBus";
    DueDay day;
    wxFrame frame(nullptr, wxID_ANY, "main", wxPoint(150, 100), wxSize(300, 200));
    std::vector<AlertTarget> opened;
    ReminderWindow reminders(
        day.AppDir(), day.days, &frame, [&](const AlertTarget& t) { opened.push_back(t); },
        day.clock, day.regional);
    DesktopNotifications notifications([&](const std::string& event, const std::string& action) {
        reminders.NoticeActed(event, action);
    });
    ASSERT_TRUE(notifications.Usable());
    reminders.SetNoticeService(&notifications);
    frame.Show();

    // Both are due at once: one notice each, the skinned alert for the first as before.
    ASSERT_TRUE(PumpUntil([] { return Calls("notify").size() == 2; }));
    const std::vector<std::string> breakfast =
        Calls("notify", {"\"summary\": \"08:00 Colazione\"",
                         "\"body\": \"sabato 12 dicembre 2026, 08:00\\n\\nPane & <burro>\""});
    ASSERT_EQ(breakfast.size(), 1u) << LogLines().front();
    EXPECT_NE(breakfast[0].find(
                  "\"actions\": [\"default\", \"Apri\", \"open\", \"Apri\", "
                  "\"snooze-5\", \"Posponi di 5 min\", \"snooze-15\", \"Posponi di 15 min\"]"),
              std::string::npos)
        << breakfast[0];
    EXPECT_NE(breakfast[0].find("\"desktop_entry\": \"agendix\""), std::string::npos);
    const std::vector<std::string> train =
        Calls("notify", {"\"summary\": \"08:30 Treno\"",
                         "\"body\": \"sabato 12 dicembre 2026, 08:30\\nPreavviso di 10 minuti\""});
    ASSERT_EQ(train.size(), 1u) << LogLines().back();
    reminders.CheckNow();
    EXPECT_TRUE(reminders.Window().AlertUp());
    // Checks while they stay due send nothing more.
    reminders.CheckNow();
    Pump(200);
    EXPECT_EQ(Calls("notify").size(), 2u);

    // "Snooze 5 min" on breakfast: its skinned alert goes too, and neither comes back for five
    // minutes.
    UserPicks(IdOf(breakfast[0]), "snooze-5");
    ASSERT_TRUE(PumpUntil([&] {
        RunPosted();
        return !reminders.Window().AlertUp();
    })) <<
        [] {
            std::string all;
            for (const std::string& line : LogLines()) all += line + "\n";
            return all;
        }();
    EXPECT_TRUE(opened.empty());
    day.clock.Set(EncodeDate(2026, 12, 12) + EncodeTime(9, 4, 59));
    reminders.CheckNow();
    Pump(200);
    EXPECT_EQ(Calls("notify", {"Colazione"}).size(), 1u);
    // The train's alert is shown meanwhile: answer it for now.
    if (reminders.Window().AlertUp()) reminders.Window().Withdraw();
    day.clock.Set(EncodeDate(2026, 12, 12) + EncodeTime(9, 5, 0));
    reminders.CheckNow();
    ASSERT_TRUE(PumpUntil([] { return Calls("notify", {"Colazione"}).size() == 2; }));
    const unsigned again = IdOf(Calls("notify", {"Colazione"}).back());
    EXPECT_NE(again, IdOf(breakfast[0]));

    // "Open" on the train: the main window gets it as from the alert's OK.
    UserPicks(IdOf(train[0]), "open");
    ASSERT_TRUE(PumpUntil([&] {
        RunPosted();
        return !opened.empty();
    }));
    EXPECT_EQ(opened[0].Day, 12);
    EXPECT_EQ(opened[0].Month, 12);
    EXPECT_EQ(opened[0].Year, 2026);
    EXPECT_EQ(opened[0].Ref, "0212-12-2026");

    // Breakfast marked done in the editor: its notice is taken off the screen.
    EXPECT_TRUE(Calls("close", {"\"id\": " + std::to_string(again)}).empty());
    day.Store(true);
    reminders.RefreshAlerts();
    EXPECT_TRUE(PumpUntil(
        [&] { return Calls("close", {"\"id\": " + std::to_string(again) + "}"}).size() == 1; }));
    reminders.SetNoticeService(nullptr);
}

TEST(DesktopInside, WithoutANotificationServiceOnlyTheAlertShows) {
    if (!Inside()) GTEST_SKIP() << "runs inside DesktopNotifications.WithoutAService";
    DueDay day;
    wxFrame frame(nullptr, wxID_ANY, "main", wxPoint(150, 100), wxSize(300, 200));
    ReminderWindow reminders(
        day.AppDir(), day.days, &frame, [](const AlertTarget&) {}, day.clock, day.regional);
    DesktopNotifications notifications([](const std::string&, const std::string&) {});
    reminders.SetNoticeService(&notifications);
    frame.Show();
    reminders.CheckNow();
    Pump(300);
    EXPECT_TRUE(reminders.Window().AlertUp());
    EXPECT_TRUE(Calls("notify").empty());
    // The next checks try again (a service may start later) and fail as quietly.
    reminders.Window().Withdraw();
    reminders.CheckNow();
    Pump(200);
    EXPECT_TRUE(reminders.Window().AlertUp());
    reminders.SetNoticeService(nullptr);
}

TEST(DesktopInside, TrayIconRegistersWithTheWatcher) {
    if (!Inside()) GTEST_SKIP() << "runs inside StatusNotifier.RegistersOnAPrivateBus";
    int opens = 0, closes = 0;
    {
        StatusNotifierTray tray([&] { ++opens; }, [&] { ++closes; });
        ASSERT_TRUE(PumpUntil([] { return Calls("register").size() == 1; }, 5000)) << LogPath();
    }
    const std::string line = Calls("register").front();
    // The item's own name or object path, from this program's connection.
    EXPECT_NE(line.find("\"service\": \""), std::string::npos) << line;
    EXPECT_EQ(opens + closes, 0);
}

TEST(DesktopInside, DunstShowsTheReminder) {
    if (!Inside()) GTEST_SKIP() << "runs inside DesktopNotifications.ShownByDunst";
    DueDay day;
    wxFrame frame(nullptr, wxID_ANY, "main", wxPoint(150, 100), wxSize(300, 200));
    ReminderWindow reminders(
        day.AppDir(), day.days, &frame, [](const AlertTarget&) {}, day.clock, day.regional);
    DesktopNotifications notifications([](const std::string&, const std::string&) {});
    reminders.SetNoticeService(&notifications);
    frame.Show();
    auto log = [] {
        std::string all;
        for (const std::string& line : LogLines()) all += line + "\n";
        return all;
    };
    // This dunst takes markup in bodies (it says so among its capabilities): the description's
    // "&" and "<" reach it escaped, so that they show as typed.
    EXPECT_TRUE(PumpUntil(
        [&] {
            return log().find(
                       "summary=08:00 Colazione\nbody=sabato 12 dicembre 2026, 08:00\n\n"
                       "Pane &amp; &lt;burro&gt;\n---\n") != std::string::npos &&
                   log().find(
                       "summary=08:30 Treno\nbody=sabato 12 dicembre 2026, "
                       "08:30\nPreavviso di 10 minuti\n---\n") != std::string::npos;
        },
        5000))
        << log();
    reminders.SetNoticeService(nullptr);
}

TEST(DesktopNotifications, ShownByDunst) {
    if (Inside()) GTEST_SKIP();
    if (::access("/usr/bin/dunst", X_OK) != 0) GTEST_SKIP() << "dunst is not installed";
    ExpectInnerPassed("DesktopInside.DunstShowsTheReminder", "dunst");
}

TEST(DesktopNotifications, OnAPrivateBus) {
    if (Inside()) GTEST_SKIP();
    ExpectInnerPassed("DesktopInside.DueRemindersReachTheNotificationService", "notifications");
}

TEST(DesktopNotifications, WithoutAService) {
    if (Inside()) GTEST_SKIP();
    ExpectInnerPassed("DesktopInside.WithoutANotificationServiceOnlyTheAlertShows", "watcher");
}

TEST(StatusNotifier, RegistersOnAPrivateBus) {
    if (Inside()) GTEST_SKIP();
    ExpectInnerPassed("DesktopInside.TrayIconRegistersWithTheWatcher", "watcher");
}

}  // namespace
}  // namespace agendix
