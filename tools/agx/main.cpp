// agx: the skin and archive kit, on the same core code as the organiser.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "Commands.h"

namespace agendix::agx {

// Writes "agx: " plus the message to stderr and returns the status, so a caller can report and
// exit in a single return.
int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "agx: %s\n", message.c_str());
    return status;
}

namespace {

// One row of the command table. The name is matched exactly against the first argument, synopsis
// and description are used only by the help text, and run receives only the arguments after the
// command name.
struct Command {
    const char* name;
    const char* synopsis;
    const char* description;
    int (*run)(const Args&);
};

// Rows are printed in this order by the help, and main runs the first row whose name matches.
const Command kCommands[] = {
    {"pack", "pack DIR PACKAGE", "every regular file of DIR into a new PACKAGE", RunPack},
    {"add", "add PACKAGE FILE...", "add or replace entries", RunAdd},
    {"delete", "delete PACKAGE NAME...", "delete entries", RunDelete},
    {"list", "list PACKAGE", "live entries: name, size, written (tab-separated)", RunList},
    {"extract", "extract PACKAGE [NAME...] [-C DIR]", "entries into DIR (default .)", RunExtract},
    {"test", "test [--quick] PACKAGE...", "integrity test (deep unless --quick)", RunTest},
    {"compact", "compact PACKAGE", "drop deleted entries", RunCompact},
    {"info", "info PACKAGE", "a skin package's description", RunInfo},
    {"render", "render [--skin PACKAGE] [--home DIR] [--size] VIEW ARGS", "a page as HTML",
     RunRender},
    {"import", "import [--home DIR] FILE...",
     "iCalendar (.ics) and vCard (.vcf) files into the data", RunImport},
    {"export", "export [--home DIR] calendar|contacts FILE|-",
     "every event as .ics or every contact as .vcf (- for standard output)", RunExport},
    {"account", "account [--home DIR] add|list|remove|collection ...",
     "sync accounts (agx account --help)", RunAccount},
    {"sync", "sync [--home DIR] [--files DIR] [--accept-empty URL]",
     "sync with every account, one line per collection (agx sync --help)", RunSync},
    {"trash", "trash [--home DIR] list|restore ID|empty",
     "what was deleted in the last 30 days: list, put back or drop", RunTrash},
};

void PrintHelp(std::FILE* out) {
    std::fprintf(out, "usage: agx COMMAND ARGS\n\ncommands:\n");
    for (const Command& c : kCommands) {
        const std::string synopsis = c.synopsis;
        // A synopsis of up to 36 characters shares a line with its description in a padded column.
        // A longer one, such as render's, takes its own line, and the description goes on the next
        // line indented to the same column.
        if (synopsis.size() <= 36) {
            std::fprintf(out, "  agx %-36s %s\n", c.synopsis, c.description);
        } else {
            std::fprintf(out, "  agx %s\n      %-36s %s\n", c.synopsis, "", c.description);
        }
    }
    std::fprintf(out,
                 "\nVIEW for render: month M Y | year Y | week W Y | day D M Y | address\n"
                 "exit status: 0 done, 1 a file damaged or missing, 2 a usage error\n");
}

}  // namespace
}  // namespace agendix::agx

int main(int argc, char** argv) {
    using namespace agendix::agx;
    // A missing command is a usage error, so the help goes to stderr with status 2.
    if (argc < 2) {
        PrintHelp(stderr);
        return 2;
    }
    const std::string name = argv[1];
    // An explicit request for help goes to stdout with status 0.
    if (name == "--help" || name == "-h" || name == "help") {
        PrintHelp(stdout);
        return 0;
    }
    for (const Command& c : kCommands) {
        if (name == c.name) {
            try {
                return c.run(Args(argv + 2, argv + argc));
            } catch (const std::exception& e) {
                return Fail(1, e.what());
            }
        }
    }
    // An unmatched name is a usage error with status 2.
    return Fail(2, "unknown command '" + name + "' (see agx --help)");
}
