/*
 * Decides which of the paths handed to the program are imported and composes the message shown
 * afterwards. SelectImportFiles keeps existing regular files ending in .ics or .vcf, once each,
 * and sets the rest aside. FileArguments turns command-line arguments into absolute paths without
 * the program's switches. ImportFiles runs the selection, imports each file through
 * Interchange::ImportFile and joins the reports, followed by the paths that were ignored.
 */
#include "core/interchange/FileImport.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/archive/Archive.h"
#include "core/platform/AsciiCase.h"
#include "core/text/Translate.h"

namespace agendix {

namespace {

namespace fs = std::filesystem;

// Enough to see what went wrong without filling the screen.
constexpr std::size_t kDetailsShown = 8;

// The whole text is lower-cased, so "Plan.ICS" matches ".ics".
bool EndsWith(const std::string& text, const char* suffix) {
    return LowerAscii(text).ends_with(suffix);
}

}  // namespace

ImportSelection SelectImportFiles(const std::vector<std::string>& paths) {
    ImportSelection selection;
    for (const std::string& path : paths) {
        std::error_code error;
        // The error_code form means a path that cannot be checked counts as not regular instead of
        // throwing.
        const bool regular = !path.empty() && fs::is_regular_file(path, error);
        const bool named = EndsWith(path, ".ics") || EndsWith(path, ".vcf");
        if (!regular || !named) {
            selection.ignored.push_back(path);
            continue;
        }
        // Duplicates are found by exact string comparison, so two spellings of the same file are
        // both imported.
        if (std::find(selection.files.begin(), selection.files.end(), path) ==
            selection.files.end())
            selection.files.push_back(path);
    }
    return selection;
}

std::vector<std::string> FileArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> files;
    for (const std::string& argument : arguments) {
        // The program's own switches, spelled in any case as the program reads them.
        const std::string lower = LowerAscii(argument);
        // Switches match in any letter case, and empty arguments are dropped.
        if (lower == "/minimize" || lower == "/debug" || argument.empty()) continue;
        std::error_code error;
        const fs::path absolute = fs::absolute(argument, error);
        // lexically_normal removes "." and ".." without looking at the disk; if absolute fails,
        // the argument is passed on as given.
        files.push_back(error ? argument : absolute.lexically_normal().string());
    }
    return files;
}

std::string ImportFiles(Interchange& interchange, const std::vector<std::string>& paths) {
    const ImportSelection selection = SelectImportFiles(paths);
    std::string text;
    for (const std::string& file : selection.files) {
        ImportReport report;
        try {
            // Only ArchiveError is caught here; any other exception leaves the loop and reaches
            // the caller.
            report = interchange.ImportFile(file);
        } catch (const ArchiveError& error) {
            report.summary = file + ": " + Tr("not imported:") + " " + error.what();
        }
        if (!text.empty()) text += "\n";
        text += report.summary;
        // With 11 details, 8 are shown and then "and more: 3".
        for (std::size_t k = 0; k < report.details.size() && k < kDetailsShown; ++k)
            text += "\n  " + report.details[k];
        if (report.details.size() > kDetailsShown)
            text += "\n  " + std::string(Tr("and more:")) + " " +
                    std::to_string(report.details.size() - kDetailsShown);
    }
    // Ignored paths are listed after all the import reports.
    for (const std::string& path : selection.ignored) {
        if (!text.empty()) text += "\n";
        text += std::string(Tr("Ignored (only .ics and .vcf files are imported):")) + " " + path;
    }
    return text;
}

}  // namespace agendix
