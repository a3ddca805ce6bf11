#pragma once
// Files handed to the running program to import: dropped on the main window, or named on the
// command line ("Open with Agendix"), by a first copy or through a later one. Which of them are
// taken, and what the user is told afterwards.
#include <string>
#include <vector>

#include "core/interchange/Interchange.h"

namespace agendix {

struct ImportSelection {
    std::vector<std::string> files;    // regular files named .ics or .vcf, once each, in order
    std::vector<std::string> ignored;  // everything else, as given
};

// Takes regular files (links followed) whose name ends in .ics or .vcf in any letter case.
ImportSelection SelectImportFiles(const std::vector<std::string>& paths);

// The command-line arguments that name files: all but the program's own options ("/minimize",
// "/debug"), made absolute against the current folder, since a later copy hands them to a copy
// started elsewhere.
std::vector<std::string> FileArguments(const std::vector<std::string>& arguments);

// Imports the files taken and returns the message to show: one summary line per file, its first
// details, and a line for the paths ignored. Archive faults of one file are reported and the next
// file is still imported.
std::string ImportFiles(Interchange& interchange, const std::vector<std::string>& paths);

}  // namespace agendix
