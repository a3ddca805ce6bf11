/*
 * Starts programs and opens targets as detached child processes through posix_spawnp, with
 * argument vectors and no shell. XdgShell::Start asks PlanStart to pick an executable on PATH,
 * then a desktop entry in the XDG data folders, and otherwise falls back to xdg-open. Each route
 * ends in SpawnDetached, which hands the child's pid to a background thread that reaps it.
 */
#include "core/platform/Shell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace agendix {

bool SpawnDetached(const std::string& program, const std::vector<std::string>& arguments) {
    // arguments must hold at least argv[0]; an empty vector would give the child no program name.
    if (program.empty() || arguments.empty()) return false;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    // The child gets standard input, output and error only, not the program's files and sockets.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    // posix_spawnp searches PATH itself when program has no slash; status is an error number, not
    // errno.
    const int status = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) return false;

    // Nobody waits for the child's result; reap it so that it leaves no zombie behind.
    std::thread([pid] {
        int ignored = 0;
        // Retried only when a signal interrupts the wait; any other error ends the thread.
        while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool XdgShell::Open(const std::string& target) {
    if (target.empty()) return false;
    return SpawnDetached("xdg-open", {"xdg-open", target});
}

bool XdgShell::Start(const std::string& program) {
    const char* path = std::getenv("PATH");
    const StartPlan plan = PlanStart(program, path ? path : "", XdgDataDirs());
    switch (plan.kind) {
        case StartPlan::Executable:
            // argv[0] is the bare name while the path is the one PlanStart found, so the program
            // is not searched for again.
            return SpawnDetached(plan.path, {program});
        case StartPlan::DesktopEntry:
            // gio reads the entry's Exec line the way the desktop does, without a shell.
            return SpawnDetached("gio", {"gio", "launch", plan.path});
        case StartPlan::Open:
            break;
    }
    return Open(program);
}

namespace {

// Every colon separates, so empty entries are kept: "a::b" gives "a", "", "b", and "" gives one
// empty entry. The callers skip empty and relative entries.
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = list.find(':', start);
        parts.push_back(list.substr(start, colon - start));
        if (colon == std::string::npos) return parts;
        start = colon + 1;
    }
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

StartPlan PlanStart(const std::string& name, const std::string& pathList,
                    const std::vector<std::string>& dataDirs) {
    // A slash, "." or "..", or an embedded NUL could reach outside the searched folders, so only
    // bare names are planned; anything else goes to Open.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return {};
    for (const std::string& folder : SplitList(pathList)) {
        if (folder.empty() || folder[0] != '/') continue;
        const std::string candidate = folder + "/" + name;
        if (IsRegularFile(candidate) && access(candidate.c_str(), X_OK) == 0)
            return {StartPlan::Executable, candidate};
    }
    // Example: "notes" looks for "<folder>/applications/notes.desktop", while "notes.desktop" is
    // used as it stands.
    const std::string entry = name.ends_with(".desktop") ? name : name + ".desktop";
    for (const std::string& folder : dataDirs) {
        if (folder.empty() || folder[0] != '/') continue;
        const std::string candidate = folder + "/applications/" + entry;
        if (IsRegularFile(candidate)) return {StartPlan::DesktopEntry, candidate};
    }
    return {};
}

std::vector<std::string> XdgDataDirs() {
    std::vector<std::string> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // An empty XDG_DATA_HOME counts as unset, so HOME supplies the default folder.
    if (dataHome && *dataHome)
        folders.push_back(dataHome);
    else if (home && *home)
        folders.push_back(std::string(home) + "/.local/share");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    for (const std::string& folder :
         SplitList(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share"))
        if (!folder.empty()) folders.push_back(folder);
    return folders;
}

}  // namespace agendix
