#pragma once
// The application object and the program's entry.
#include <memory>

#include <wx/app.h>

#include "gui/app/Program.h"

namespace agendix {

class AgendixApp final : public wxApp {
  public:
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

    AgendixProgram* Program() const { return program_.get(); }

  private:
    std::unique_ptr<AgendixProgram> program_;
    bool running_ = false;
};

// Runs the program on the command line given: start-up, the windows, the event loop, shutdown.
// Returns the exit status. Without a display the start-up still runs, its messages go to
// standard error and the status is not 0.
int RunAgendix(int argc, char** argv);

}  // namespace agendix
