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
};

// Runs "xdg-open target" with an argument vector: target is one argument and never passes
// through a command interpreter.
class XdgShell final : public Shell {
  public:
    bool Open(const std::string& target) override;
};

// Starts program with the given arguments (argv[0] included) found on PATH, without a command
// interpreter, and without waiting for it; the child is reaped in the background. Returns false
// when it could not be started.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace agendix
