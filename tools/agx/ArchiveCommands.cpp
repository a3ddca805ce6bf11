// The kit's archive commands: pack, add, delete, list, extract, test, compact.
#include <stdlib.h>
#include <unistd.h>

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "Commands.h"
#include "core/archive/Archive.h"
#include "core/platform/DateTime.h"

namespace agendix::agx {

namespace fs = std::filesystem;

namespace {

// Commands other than pack and add work on packages that exist; opening a missing one would
// create it.
bool Exists(const std::string& path) {
    // The error_code overload gives false instead of throwing when the path cannot be examined, so
    // such a package counts as missing, and so does a folder of that name.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Binary mode keeps the bytes as stored. The content is replaced rather than appended, so one
// string can serve every file, and an empty file gives empty content and true.
bool ReadWholeFile(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    content.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

// Fields are zero-padded and no time zone is added, e.g. month 3, hour 9 and minute 5 print as
// -03-, T09 and :05.
std::string IsoDateTime(DateTime value) {
    const DateParts d = DecodeDate(value);
    const TimeParts t = DecodeTime(value);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day,
                  t.hour, t.minute, t.second);
    return text;
}

// Names the package when it turns out not to be an archive at all.
std::unique_ptr<Archive> OpenPackage(const std::string& command, const std::string& path,
                                     ArchiveAccess access) {
    // Only a checksum error is rewritten, with the command and path put in front. It is thrown
    // again as the same type, so callers that catch ArchiveChecksumError still do, and other
    // errors pass through untouched.
    try {
        return std::make_unique<Archive>(path, false, access);
    } catch (const ArchiveChecksumError& e) {
        throw ArchiveChecksumError(command + ": " + path + ": not an archive (" + e.what() + ")");
    }
}

const char kNameRule[] =
    "an entry name has 1 to 40 bytes, none of \" * / : < > ? \\ | nor control characters";

}  // namespace

// Packs only the regular files found directly in DIR, not its subfolders, and replaces PACKAGE as
// a whole rather than adding to it. Any rejected name stops the command before a file is created.
int RunPack(const Args& args) {
    if (args.size() != 2) return Fail(2, "usage: agx pack DIR PACKAGE");
    const std::string& dir = args[0];
    const std::string& package = args[1];
    std::error_code error;
    if (!fs::is_directory(dir, error)) return Fail(1, "pack: " + dir + ": not a folder");

    // Sorted, so that the same folder always gives the same package.
    std::map<std::string, std::string> files;  // lowercased name -> file
    const fs::path packagePath = fs::absolute(package, error);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        // is_regular_file follows links, so a link to a file is packed as that file, while
        // folders, devices and broken links are passed over.
        if (!entry.is_regular_file(error)) continue;
        if (fs::equivalent(entry.path(), packagePath, error)) continue;
        const std::string name = entry.path().filename().string();
        if (!IsPlainEntryName(name))
            return Fail(1, "pack: " + entry.path().string() + ": " + kNameRule);
        // The key is LowerAscii of the name, so Notes.txt and NOTES.TXT collide: emplace keeps the
        // first and returns it in it, which lets the message name both paths.
        const auto [it, added] = files.emplace(LowerAscii(name), entry.path().string());
        if (!added)
            return Fail(1, "pack: " + it->second + " and " + entry.path().string() +
                               " differ only in case and would be one entry");
    }
    if (error) return Fail(1, "pack: " + dir + ": " + error.message());

    // Built under a temporary name beside the package and renamed over it when complete.
    std::string temp = package + ".tmp-XXXXXX";
    // mkstemp replaces the six X in temp in place and creates the file exclusively, so temp now
    // names it. The descriptor is closed at once because Archive opens the file by name, and being
    // beside the package keeps the rename on one filesystem.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return Fail(1, "pack: cannot create " + temp + ": " + std::strerror(errno));
    ::close(fd);
    try {
        {
            // The inner scope ends the Archive before chmod and rename, so whatever it does on
            // destruction is finished before the file takes the package's name.
            Archive archive(temp);
            std::string content;
            for (const auto& [key, file] : files) {
                if (!ReadWholeFile(file, content)) {
                    ::unlink(temp.c_str());
                    return Fail(1, "pack: cannot read " + file);
                }
                archive.WriteEntryText(fs::path(file).filename().string(), content);
            }
        }
        ::chmod(
            temp.c_str(), 0644 & ~[] {
                const mode_t mask = ::umask(0);
                ::umask(mask);
                return mask;
            }());
        // rename replaces an existing package in one step, so a reader finds either the old
        // package or the whole new one.
        if (::rename(temp.c_str(), package.c_str()) != 0) {
            // Saved before unlink can change errno, so the message gives the rename's own reason.
            const int reason = errno;
            ::unlink(temp.c_str());
            return Fail(1, "pack: cannot write " + package + ": " + std::strerror(reason));
        }
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    return 0;
}

// There is no Exists check, so adding to a missing package creates it. Each file counts alone: a
// rejected one sets status 1 while the others are still added. The entry name is the last path
// part, e.g. docs/a.txt becomes a.txt.
int RunAdd(const Args& args) {
    if (args.size() < 2) return Fail(2, "usage: agx add PACKAGE FILE...");
    const auto archive = OpenPackage("add", args[0], ArchiveAccess::ReadWrite);
    int status = 0;
    std::string content;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string name = fs::path(args[i]).filename().string();
        if (!IsPlainEntryName(name)) {
            status = Fail(1, "add: " + args[i] + ": " + kNameRule);
        } else if (!ReadWholeFile(args[i], content) || !fs::is_regular_file(args[i])) {
            status = Fail(1, "add: cannot read " + args[i]);
        } else {
            archive->WriteEntryText(name, content);
        }
    }
    return status;
}

// Each name is looked up as given; a missing one is reported with status 1 and the other names are
// still deleted.
int RunDelete(const Args& args) {
    if (args.size() < 2) return Fail(2, "usage: agx delete PACKAGE NAME...");
    if (!Exists(args[0])) return Fail(1, "delete: " + args[0] + ": no such file");
    const auto archive = OpenPackage("delete", args[0], ArchiveAccess::ReadWrite);
    int status = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!archive->HasEntry(args[i])) {
            status = Fail(1, "delete: " + args[i] + ": no such entry in " + args[0]);
            continue;
        }
        archive->DeleteEntry(args[i]);
    }
    return status;
}

// Prints one tab-separated line per entry: name, size and written time. The loop ends once
// FindFirstEntry or FindNextEntry returns a negative value.
int RunList(const Args& args) {
    if (args.size() != 1) return Fail(2, "usage: agx list PACKAGE");
    if (!Exists(args[0])) return Fail(1, "list: " + args[0] + ": no such file");
    const auto archive = OpenPackage("list", args[0], ArchiveAccess::ReadOnly);
    DirectoryRecord record;
    for (int64_t p = archive->FindFirstEntry(record); p >= 0; p = archive->FindNextEntry(record)) {
        std::printf("%s\t%u\t%s\n", RecordName(record).c_str(), RecordSize(record),
                    IsoDateTime(RecordWritten(record)).c_str());
    }
    return 0;
}

int RunExtract(const Args& args) {
    std::string package, dir = ".";
    std::vector<std::string> names;
    // -C may come anywhere and the last one wins. The first other word is the package and the rest
    // are entry names, e.g. extract p.agx a b -C out writes a and b into out.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-C") {
            if (++i == args.size()) return Fail(2, "usage: agx extract PACKAGE [NAME...] [-C DIR]");
            dir = args[i];
        } else if (package.empty()) {
            package = args[i];
        } else {
            names.push_back(args[i]);
        }
    }
    if (package.empty()) return Fail(2, "usage: agx extract PACKAGE [NAME...] [-C DIR]");
    if (!Exists(package)) return Fail(1, "extract: " + package + ": no such file");
    std::error_code error;
    // Its result is not looked at: the is_directory test next decides, so an existing folder and a
    // newly made one both pass.
    fs::create_directories(dir, error);
    if (!fs::is_directory(dir, error)) return Fail(1, "extract: " + dir + ": not a folder");

    const auto archive = OpenPackage("extract", package, ArchiveAccess::ReadOnly);
    // With no names given, every stored name is extracted, and those names come from the file,
    // hence the check below.
    if (names.empty()) archive->ListEntries(names);
    int status = 0;
    for (const std::string& name : names) {
        // Stored names come from the file: only a bare, valid name may become a path in DIR.
        if (!IsPlainEntryName(name)) {
            status = Fail(1, "extract: '" + name + "': not a plain entry name, skipped");
            continue;
        }
        const std::string target = dir + "/" + name;
        // Replace a link rather than write through it to wherever it points.
        if (fs::is_symlink(fs::symlink_status(target, error))) fs::remove(target, error);
        // The result picks the message: kEntryOk passes, kEntryCheckDiffers means damage, and
        // HasEntry splits any other value into a write failure or a missing name. A failed name
        // sets status 1 and the rest are still tried.
        switch (archive->ExtractEntry(name, target, false)) {
            case kEntryOk:
                break;
            case kEntryCheckDiffers:
                status = Fail(1, "extract: " + name + ": damaged (a check value differs)");
                break;
            default:
                status = Fail(1, archive->HasEntry(name)
                                     ? "extract: " + name + ": cannot write " + target
                                     : "extract: " + name + ": no such entry in " + package);
        }
    }
    return status;
}

// --quick may stand anywhere among the packages and applies to all. Each package is tested on its
// own, so a missing or damaged one sets status 1 and the loop goes on.
int RunTest(const Args& args) {
    bool quick = false;
    std::vector<std::string> packages;
    for (const std::string& arg : args) {
        if (arg == "--quick") {
            quick = true;
        } else {
            packages.push_back(arg);
        }
    }
    if (packages.empty()) return Fail(2, "usage: agx test [--quick] PACKAGE...");
    int status = 0;
    for (const std::string& package : packages) {
        if (!Exists(package)) {
            status = Fail(1, "test: " + package + ": no such file");
            continue;
        }
        try {
            Archive archive(package, false, ArchiveAccess::ReadOnly);
            Tresult damage;
            // Level 0 with --quick, else 2. On failure damage holds the kinds found, printed after
            // the word damaged, e.g. p.agx: damaged 1 4.
            if (archive.TestArchive(quick ? 0 : 2, damage)) {
                std::printf("%s: sound\n", package.c_str());
                continue;
            }
            std::string kinds;
            // A uint8_t would be appended as a character, so each kind goes through to_string.
            for (uint8_t kind : damage) {
                kinds += ' ';
                kinds += std::to_string(kind);
            }
            std::printf("%s: damaged%s\n", package.c_str(), kinds.c_str());
            status = 1;
        } catch (const ArchiveChecksumError& e) {
            std::printf("%s: damaged\n", package.c_str());
            status = Fail(1, "test: " + package + ": not an archive (" + e.what() + ")");
        } catch (const ArchiveError& e) {
            status = Fail(1, "test: " + std::string(e.what()));
        }
    }
    std::fflush(stdout);
    return status;
}

// WastePercent is read before and after PackArchive; a nonzero result from PackArchive exits with
// status 1 and no second reading.
int RunCompact(const Args& args) {
    if (args.size() != 1) return Fail(2, "usage: agx compact PACKAGE");
    if (!Exists(args[0])) return Fail(1, "compact: " + args[0] + ": no such file");
    const auto archive = OpenPackage("compact", args[0], ArchiveAccess::ReadWrite);
    const int before = archive->WastePercent();
    if (archive->PackArchive() != 0)
        return Fail(1, "compact: " + args[0] + ": damaged, left as it was (see agx test)");
    std::printf("%s: waste %d%% -> %d%%\n", args[0].c_str(), before, archive->WastePercent());
    return 0;
}

}  // namespace agendix::agx
