// The kit's skin commands: a package's description, and any view of a skin rendered as HTML.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "Commands.h"
#include "core/addressbook/AddressBook.h"
#include "core/agenda/DayStore.h"
#include "core/agenda/RepeatStore.h"
#include "core/archive/Archive.h"
#include "core/pages/PageBuilders.h"
#include "core/platform/AppDir.h"
#include "core/platform/RegionalSettings.h"
#include "core/skins/SkinActivation.h"
#include "core/skins/SkinInfo.h"

namespace agendix::agx {

namespace fs = std::filesystem;

namespace {

// Opening a missing package would create it.
bool IsFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// from_chars must use up the whole text, so 12x and an empty word fail. It allows a leading minus
// but no plus or spaces, and a value beyond int fails too.
bool ReadNumber(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && stop == end;
}

std::string ShortDate(DateTime value) {
    // 0 stands for no date and prints as nothing; otherwise day/month/year, e.g. day 5 and month 3
    // give 05/03/ then the year.
    if (value == 0) return "";
    const DateParts d = DecodeDate(value);
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", d.day, d.month, d.year);
    return text;
}

const char kRenderUsage[] =
    "usage: agx render [--skin PACKAGE] [--home DIR] [--size] VIEW ARGS\n"
    "  VIEW: month M Y | year Y | week W Y | day D M Y | address";

// The view named by the words after the options.
bool ReadView(const Args& words, PageRequest& request) {
    if (words.empty()) return false;
    const std::string& view = words[0];
    int numbers[3] = {};
    for (size_t i = 1; i < words.size(); ++i)
        if (i > 3 || !ReadNumber(words[i], numbers[i - 1])) return false;
    const size_t count = words.size() - 1;
    // Each view needs its exact count of numbers. No ranges are checked here, so month 13 passes
    // on.
    if (view == "month" && count == 2) {
        request = {PageKind::Month, 0, numbers[0], numbers[1], 0};
    } else if (view == "year" && count == 1) {
        request = {PageKind::Year, 0, 0, numbers[0], 0};
    } else if (view == "week" && count == 2) {
        // The braces follow the field order seen in the day view (kind, day, month, year, week),
        // so week W Y puts Y fourth and W fifth, the reverse of the order typed.
        request = {PageKind::Week, 0, 0, numbers[1], numbers[0]};
    } else if (view == "day" && count == 3) {
        request = {PageKind::Day, numbers[0], numbers[1], numbers[2], 0};
    } else if (view == "address" && count == 0) {
        request = {PageKind::Address, 0, 0, 0, 0};
    } else {
        return false;
    }
    return true;
}

}  // namespace

int RunInfo(const Args& args) {
    if (args.size() != 1) return Fail(2, "usage: agx info PACKAGE");
    const std::string& package = args[0];
    if (!IsFile(package)) return Fail(1, "info: " + package + ": no such package");
    std::string text;
    {
        Archive archive(package, false);
        // Only kEntryNotDone empties the text. The Archive lives just for this block, and the rest
        // works from the text read.
        if (archive.ReadEntryText("_skin.ini", text, false) == kEntryNotDone) text.clear();
    }
    const SkinInfo info = ParseSkinInfo(text);
    std::printf("Skin id: %d\n", info.SkinId);
    std::printf("Skin name: %s\n", info.SkinName.c_str());
    std::printf("Author: %s\n", info.Author.c_str());
    std::printf("Min. version: %s\n", FormatSkinVersion(info.MinVersion).c_str());
    std::printf("Max. version: %s\n", FormatSkinVersion(info.MaxVersion).c_str());
    std::printf("E-mail: %s\n", info.EMail.c_str());
    std::printf("Website: %s\n", info.Website.c_str());
    std::printf("Date: %s\n", ShortDate(info.SkinDate).c_str());
    std::printf("Language: %s\n", SkinLanguageText(info.Languages).c_str());
    std::printf("Language codes: %s\n", info.Languages.c_str());
    std::printf("Usable by this program: %s\n", SkinFitsProgram(info) ? "yes" : "no");
    return 0;
}

// Options stop at the first word not starting with --. --skin and --home take the next word, and a
// repeated one keeps the last value.
int RunRender(const Args& args) {
    std::string package, home;
    bool sizeOnly = false;
    size_t i = 0;
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        if (args[i] == "--size") {
            sizeOnly = true;
        } else if ((args[i] == "--skin" || args[i] == "--home") && i + 1 < args.size()) {
            (args[i] == "--skin" ? package : home) = args[i + 1];
            ++i;
        } else {
            return Fail(2, kRenderUsage);
        }
    }
    PageRequest request;
    // i has passed every option word, so the rest is the view and its numbers.
    if (!ReadView(Args(args.begin() + static_cast<long>(i), args.end()), request))
        return Fail(2, kRenderUsage);

    if (home.empty()) {
        home = ResolveAppDir("agx");
    } else if (home.back() != '/') {
        home += '/';
    }
    // Without --skin, the package current.agx in the folder's current subfolder is rendered.
    if (package.empty()) package = home + "current/current.agx";
    if (!IsFile(package))
        return Fail(1, "render: " + package + ": no such package (name one with --skin)");

    TemplateSet templates;
    {
        Archive archive(package, false, ArchiveAccess::ReadOnly);
        ReadSkinTemplates(archive, templates, false);
    }

    // A preview reads the data folder as it stands: nothing is created, repaired or packed.
    DayStore dayStore(home);
    AddressBook addressBook(home);
    addressBook.CheckOnFirstLoad = false;
    // With no address book file the list counts as loaded, so the page shows an empty book.
    if (!IsFile(addressBook.AddressBookPath())) addressBook.ListLoaded = true;

    const LocaleRegionalSettings regional;
    // Files that cannot be read are left out of the page, as the organiser leaves them out.
    std::vector<UnreadableArchive> unreadable;
    RepeatStore repeats(home);
    try {
        // Problems returned by Load are only warnings. An ArchiveError instead marks the whole
        // repeat file unreadable, which sets status 1 at the end.
        for (const std::string& problem : repeats.Load())
            Fail(0, "render: " + problem + " (left out of the page)");
    } catch (const ArchiveError& error) {
        unreadable.push_back(DescribeReadFailure(repeats.Path(), error));
    }
    // Holds pointers to the locals above, which all outlive BuildRequestedPage.
    const PageSources sources{regional, &dayStore, &addressBook, &unreadable, &repeats};
    PageSize size;
    try {
        BuildRequestedPage(request, templates, size, sources);
    } catch (const PageError& error) {
        return Fail(1, std::string("render: ") + error.what());
    }
    if (sizeOnly) {
        std::printf("%d %d\n", size.Width, size.Height);
    } else {
        // The bytes the organiser writes to its page file.
        const std::string page = JoinLines(templates.output);
        std::fwrite(page.data(), 1, page.size(), stdout);
    }
    std::fflush(stdout);
    int status = 0;
    // The page has already been written by then, so a printed page can still exit with status 1.
    for (const UnreadableArchive& file : unreadable)
        status = Fail(1, "render: " + file.path + ": cannot be read, left out of the page (" +
                             file.reason + ")");
    return status;
}

}  // namespace agendix::agx
