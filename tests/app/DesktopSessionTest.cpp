// The tray kind and the display backend chosen for the desktop session, and the watcher looked up
// on a real private session bus.
#include "core/app/DesktopSession.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace agendix::testing {
namespace {

// The table covers all four combinations: a watcher gives StatusNotifier whatever xembed says,
// XEmbed is chosen only without a watcher, and neither gives None.
TEST(DesktopSession, ChoosesTheTrayThePanelShows) {
    struct Case {
        bool watcher;
        bool xembed;
        TrayKind expected;
    };
    for (const Case& c :
         {Case{true, true, TrayKind::StatusNotifier}, Case{true, false, TrayKind::StatusNotifier},
          Case{false, true, TrayKind::XEmbed}, Case{false, false, TrayKind::None}})
        EXPECT_EQ(ChooseTray(c.watcher, c.xembed), c.expected)
            << "watcher " << c.watcher << ", xembed " << c.xembed;
}

// GDK_BACKEND is forced only when a Wayland session also offers an X11 display and the user left
// GDK_BACKEND empty. Every other row must give nullopt, so nothing is set.
TEST(DesktopSession, ForcesX11OnlyInAWaylandSessionWithXwayland) {
    struct Case {
        DisplayEnvironment environment;
        std::optional<std::string> expected;
    };
    // Each row lists the Wayland display, the X11 display and GDK_BACKEND in that order, as the
    // failure message below prints them. For example, {"wayland-0", ":1", ""} is the one row that
    // gives "x11".
    const Case cases[] = {
        {{"wayland-0", ":1", ""}, "x11"},
        // The user's own choice stays, whatever it is.
        {{"wayland-0", ":1", "wayland"}, std::nullopt},
        {{"wayland-0", ":1", "x11"}, std::nullopt},
        // Without Xwayland there is only Wayland.
        {{"wayland-0", "", ""}, std::nullopt},
        // An X11 session.
        {{"", ":0", ""}, std::nullopt},
        {{"", "", ""}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ForcedGdkBackend(c.environment), c.expected)
            << "WAYLAND_DISPLAY=" << c.environment.waylandDisplay
            << " DISPLAY=" << c.environment.x11Display
            << " GDK_BACKEND=" << c.environment.gdkBackend;
}

// GDK_GL is saved first and restored at the end, so later tests in this process see the value the
// run started with.
TEST(DesktopSession, GlProbeIsOffWhileTheToolkitStartsAndTheUsersChoiceStays) {
    const char* before = std::getenv("GDK_GL");
    const std::string saved = before ? before : "";
    // The lambda reads the variable again on each call. Its nullopt tells an unset variable apart
    // from one set to an empty string.
    auto gdkGl = [] {
        const char* value = std::getenv("GDK_GL");
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    ::unsetenv("GDK_GL");
    {
        // With GDK_GL unset, the guard sets it to "disable" while it lives.
        ToolkitGlProbeOff off;
        EXPECT_EQ(gdkGl(), "disable");
    }
    // Leaving the scope must unset the variable again, not leave "disable" behind.
    EXPECT_EQ(gdkGl(), std::nullopt) << "programs started later see the user's environment";
    ::setenv("GDK_GL", "always", 1);
    {
        // A value the user set is kept, both while the guard lives and after it ends.
        ToolkitGlProbeOff off;
        EXPECT_EQ(gdkGl(), "always");
    }
    EXPECT_EQ(gdkGl(), "always");
    if (before)
        ::setenv("GDK_GL", saved.c_str(), 1);
    else
        ::unsetenv("GDK_GL");
}

// Runs this program's test `inner` on a private session bus, with a program owning the watcher's
// name first when withWatcher; returns the inner run's output, empty on failure.
std::string RunOnPrivateBus(const std::string& inner, bool withWatcher) {
    // The outer test reruns this same test binary under a new bus, so it needs its real path.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string folder = ::testing::TempDir();
    const std::string ready = folder + "watcher-ready";
    const std::string watcher = folder + "watcher.py";
    // A ready file left from an earlier run would end the wait loop below before the new watcher
    // owns the name.
    std::remove(ready.c_str());
    // The helper script owns kStatusNotifierWatcher on the session bus and prints "ready" once the
    // bus grants the name. If the file cannot be opened, no script is written.
    if (FILE* file = std::fopen(watcher.c_str(), "w")) {
        // Owns the name until the bus goes; says "ready" once it has it.
        std::fprintf(file,
                     "from gi.repository import Gio, GLib\n"
                     "Gio.bus_own_name(Gio.BusType.SESSION, '%s', 0, None,\n"
                     "                 lambda *a: print('ready', flush=True), None)\n"
                     "GLib.MainLoop().run()\n",
                     kStatusNotifierWatcher);
        std::fclose(file);
    }
    std::string script;
    // The watcher runs in the background, with its output going to the ready file. The loop checks
    // that file up to 100 times at 0.1 s, about ten seconds, then runs the inner test even if
    // "ready" never came.
    if (withWatcher)
        script +=
            "/usr/bin/python3 \"$watcher\" > \"$ready\" & "
            "for i in $(seq 100); do grep -q ready \"$ready\" && break; sleep 0.1; done; ";
    // $! is the background watcher, so it is killed after the inner test. With no watcher, the
    // kill's error goes to /dev/null. The shell exits with the inner test's status, so the outer
    // run sees it.
    script += "\"" + self + "\" --gtest_filter=" + inner + "; status=$?; kill $! 2>/dev/null; " +
              "exit $status";
    // The ready and watcher paths reach the script as environment variables, because the script
    // sits inside single quotes. AGENDIX_TEST_PRIVATE_BUS=1 makes the inner tests run instead of
    // skip. 2>&1 puts the inner run's errors into the captured text.
    const std::string command = "AGENDIX_TEST_PRIVATE_BUS=1 ready='" + ready + "' watcher='" +
                                watcher + "' /usr/bin/dbus-run-session -- sh -c '" + script +
                                "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string output;
    // fgets reads at most 4095 characters at a time, so a longer line arrives in pieces that are
    // appended in order.
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
    const int status = ::pclose(pipe);
    // A failed run is marked "FAILED RUN" yet still carries its output, so the caller's
    // expectations print what went wrong.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "FAILED RUN\n" + output;
    return output;
}

bool InsidePrivateBus() {
    // Only the exact value "1" counts. An unset variable means this is the outer run.
    const char* flag = std::getenv("AGENDIX_TEST_PRIVATE_BUS");
    return flag && std::string(flag) == "1";
}

TEST(DesktopSessionBus, WatcherPresent) {
    // Run directly, the test has no private bus and would depend on the desktop it happens to run
    // on.
    if (!InsidePrivateBus()) GTEST_SKIP() << "runs inside WatcherOnAPrivateBus";
    // Even with XEmbed offered, the watcher on the bus wins.
    EXPECT_TRUE(StatusNotifierWatcherPresent());
    EXPECT_EQ(ChooseTray(StatusNotifierWatcherPresent(), true), TrayKind::StatusNotifier);
}

TEST(DesktopSessionBus, WatcherAbsent) {
    if (!InsidePrivateBus()) GTEST_SKIP() << "runs inside WatcherOnAPrivateBus";
    // Without the helper owning the name, the lookup must report no watcher, so the choice falls
    // back to XEmbed or None.
    EXPECT_FALSE(StatusNotifierWatcherPresent());
    EXPECT_EQ(ChooseTray(StatusNotifierWatcherPresent(), true), TrayKind::XEmbed);
    EXPECT_EQ(ChooseTray(StatusNotifierWatcherPresent(), false), TrayKind::None);
}

TEST(DesktopSession, WatcherOnAPrivateBus) {
    // Skipping inside the private bus keeps the inner run from starting this driver again.
    if (InsidePrivateBus()) GTEST_SKIP() << "already inside";
    for (const char* tool : {"/usr/bin/dbus-run-session", "/usr/bin/python3"})
        if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    for (const auto& [inner, watcher] : {std::pair{"DesktopSessionBus.WatcherPresent", true},
                                         std::pair{"DesktopSessionBus.WatcherAbsent", false}}) {
        const std::string output = RunOnPrivateBus(inner, watcher);
        // Each inner run must report exactly one passed test and no skip. A skip would mean the
        // inner test did not see AGENDIX_TEST_PRIVATE_BUS.
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << inner << "\n" << output;
        EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << inner << "\n" << output;
    }
}

TEST(DesktopSession, NoBusMeansNoWatcher) {
    if (InsidePrivateBus()) GTEST_SKIP() << "needs the environment without a bus";
    // With neither a bus address nor a runtime folder no bus is started to ask.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // env -u removes both variables for the child only. The inner WatcherAbsent must then pass,
    // reporting no watcher instead of failing.
    const std::string command =
        "env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR "
        "AGENDIX_TEST_PRIVATE_BUS=1 \"" +
        self + "\" --gtest_filter=DesktopSessionBus.WatcherAbsent 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
    ::pclose(pipe);
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
}  // namespace agendix::testing
