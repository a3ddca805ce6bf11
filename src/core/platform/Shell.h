#pragma once
// Opening a file, a program or an address with the desktop's default application.
#include <string>
#include <vector>

namespace agendix {

class Shell {
  public:
    virtual ~Shell() = default;
    // Hands target to the default application. False when that could not be started; what the
    // application then does with target is not reported.
    virtual bool Open(const std::string& target) = 0;
    // Starts a program by its name; a name that names no program is opened as Open does.
    virtual bool Start(const std::string& program) { return Open(program); }
};

// Runs "xdg-open target" with an argument vector: target is one argument and never passes
// through a command interpreter.
class XdgShell final : public Shell {
  public:
    bool Open(const std::string& target) override;
    // An executable of that name on PATH runs as itself; an installed desktop entry of that name
    // starts through "gio launch"; anything else goes to xdg-open. Never through a command
    // interpreter, and without arguments.
    bool Start(const std::string& program) override;
};

// How Start carries a program name out.
struct StartPlan {
    enum Kind { Executable, DesktopEntry, Open } kind = Open;
    std::string path;  // the executable or the desktop entry file; empty for Open
};
// pathList: the value of PATH; dataDirs: the XDG data folders in their order of precedence.
// Only a bare name (no "/") is looked up; empty entries of PATH (the current folder) are not.
StartPlan PlanStart(const std::string& name, const std::string& pathList,
                    const std::vector<std::string>& dataDirs);
// $XDG_DATA_HOME (or ~/.local/share), then $XDG_DATA_DIRS (or /usr/local/share:/usr/share).
std::vector<std::string> XdgDataDirs();

// Starts program with the given arguments (argv[0] included) found on PATH, without a command
// interpreter, and without waiting for it; the child is reaped in the background. Returns false
// when it could not be started.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace agendix
