// The kit's interchange commands: iCalendar and vCard files into a program folder and out.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Commands.h"
#include "core/archive/Archive.h"
#include "core/interchange/Interchange.h"
#include "core/platform/AppDir.h"

namespace agendix::agx {

namespace {

const char kImportUsage[] = "usage: agx import [--home DIR] FILE...";
const char kExportUsage[] = "usage: agx export [--home DIR] calendar|contacts FILE|-";

// Takes "--home DIR" from the front of args; false on a bad option.
bool ReadHome(const Args& args, std::size_t& next, std::string& home) {
    // Every leading word starting with -- must be --home with a value after it; any other option,
    // or --home as the last word, fails. A repeated --home keeps the last one.
    next = 0;
    while (next < args.size() && args[next].rfind("--", 0) == 0) {
        if (args[next] == "--home" && next + 1 < args.size()) {
            home = args[next + 1];
            next += 2;
        } else {
            return false;
        }
    }
    // An empty value, as from --home "", also falls back to the usual folder. A given folder gets
    // a trailing / so names can be appended.
    if (home.empty()) {
        home = ResolveAppDir("agx");
    } else if (home.back() != '/') {
        home += '/';
    }
    return true;
}

// Written beside the target and renamed over it, so a reader never sees half a file.
bool WriteFileWhole(const std::string& path, const std::string& text, std::string& problem) {
    const std::string temporary = path + ".agx-tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Flushed before the state test, so a failed write of buffered bytes is caught while the
        // temporary can still be removed; a file that never opened fails the same test.
        out.flush();
        if (!out) {
            problem = "cannot be written";
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        problem = "cannot be written (" + ec.message() + ")";
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace

int RunImport(const Args& args) {
    std::size_t next = 0;
    std::string home;
    // next at args.size() means no FILE was named.
    if (!ReadHome(args, next, home) || next >= args.size()) return Fail(2, kImportUsage);
    std::unique_ptr<Interchange> interchange;
    try {
        interchange = std::make_unique<Interchange>(home);
    } catch (const ArchiveError& error) {
        return Fail(1, std::string("import: the repeating events cannot be read: ") + error.what());
    }
    int status = 0;
    for (; next < args.size(); ++next) {
        // Each file is imported and reported on its own; one failure does not stop the rest.
        const ImportReport report = interchange->ImportFile(args[next]);
        std::printf("%s\n", report.summary.c_str());
        for (const std::string& detail : report.details) std::printf("  %s\n", detail.c_str());
        // What was readable is stored; anything left out still fails the command.
        if (report.failed || report.skipped > 0) status = 1;
    }
    std::fflush(stdout);
    return status;
}

int RunExport(const Args& args) {
    std::size_t next = 0;
    std::string home;
    // ReadHome never moves next past args.size(), so the unsigned difference cannot wrap. Exactly
    // two words must follow the options, e.g. export contacts out.vcf.
    if (!ReadHome(args, next, home) || args.size() - next != 2) return Fail(2, kExportUsage);
    const std::string& what = args[next];
    const std::string& target = args[next + 1];
    if (what != "calendar" && what != "contacts") return Fail(2, kExportUsage);
    std::string text;
    std::vector<std::string> problems;
    try {
        Interchange interchange(home);
        text = what == "calendar" ? interchange.ExportCalendar(problems)
                                  : interchange.ExportContacts(problems);
    } catch (const ArchiveError& error) {
        return Fail(1, "export: " + std::string(error.what()));
    }
    // Problems are printed as warnings and the export still goes ahead, but they make the status 1
    // at the end.
    for (const std::string& problem : problems) Fail(0, "export: " + problem);
    // A target of - sends the text to standard output instead of a file.
    if (target == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    } else {
        std::string problem;
        if (!WriteFileWhole(target, text, problem))
            return Fail(1, "export: " + target + ": " + problem);
    }
    return problems.empty() ? 0 : 1;
}

}  // namespace agendix::agx
