/*
 * Keeps account passwords, keyed by account address and user, either in the desktop keyring
 * through libsecret or in a private file at sync/passwords under the program folder. InUse chooses
 * the backend. Automatic becomes SecretService or File at first use, after a D-Bus probe, and is
 * then kept. In File mode each Save or Remove reads the whole file, changes the entry list in
 * memory and writes a full new file. So a damaged or refused file stops the change instead of
 * being overwritten. Each line holds escaped url, user and password separated by tabs, below one
 * header line.
 */
#include "core/sync/PasswordStore.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace agendix {

namespace {

// The first line every password file must carry exactly; ReadEntries refuses any other.
constexpr const char* kFileHeader = "agendix-passwords 1";

// Built once; items are stored and found by the url and user attributes. SECRET_SCHEMA_NONE means
// the schema name is matched too.
const SecretSchema* Schema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "org.agendix.Account";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0].name = "url";
        made.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        made.attributes[1].name = "user";
        made.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return made;
    }();
    return &schema;
}

// Takes ownership of the GError and frees it; a null error gives "unknown".
std::string TakeError(GError* error) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown";
    if (error != nullptr) g_error_free(error);
    return text;
}

// Escapes backslash, tab, newline and carriage return, so each entry stays on one line and tabs
// only separate fields. Example: a password "p\tw" with a real tab is written as the four
// characters p, backslash, t, w.
std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Reverses Escape; a trailing lone backslash or an unknown escape like "\x" returns false, which
// ReadEntries reports as damage.
bool Unescape(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '\\') {
            out += text[k];
            continue;
        }
        if (++k == text.size()) return false;
        const char c = text[k];
        if (c == '\\')
            out += '\\';
        else if (c == 't')
            out += '\t';
        else if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else
            return false;
    }
    return true;
}

struct Entry {
    std::string url, user, password;
};

// Reads errno when called, so it must come right after the failing call, before anything else can
// change errno.
std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// The folder of the password file, made private to its owner.
bool PrepareFolder(const std::string& folder, std::string& error) {
    // An existing folder is accepted here and checked below like a new one; the umask may narrow
    // 0700 but never widens it.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = SystemError("Could not make the folder", folder);
        return false;
    }
    struct stat info {};
    // lstat, so a link in the folder's place is seen as a link and refused by the check below, not
    // followed.
    if (::lstat(folder.c_str(), &info) != 0) {
        error = SystemError("Could not examine the folder", folder);
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        error =
            "The folder " + folder + " is not a folder of this user; passwords are not kept there";
        return false;
    }
    // Group or other bits are removed; a folder already at 0700 or narrower is left alone.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        error = SystemError("Could not make private the folder", folder);
        return false;
    }
    return true;
}

// Reads the file; a missing one is empty. Wider modes are repaired first, a file of another
// user or anything but a plain file is refused.
bool ReadEntries(const std::string& path, std::vector<Entry>& entries, std::string& error) {
    entries.clear();
    // O_NOFOLLOW makes open fail with ELOOP when the name is a link; the message below says so.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        error = errno == ELOOP ? "The password file " + path + " is a link; it is not used"
                               : SystemError("Could not open the password file", path);
        return false;
    }
    struct stat info {};
    std::string text;
    // fstat on the open descriptor checks the very file that is read, not whatever the name points
    // to later.
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) {
        error = SystemError("Could not examine the password file", path);
    } else if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        error = "The password file " + path + " is not a plain file of this user; it is not used";
        ok = false;
    } else if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
        error = SystemError("Could not make private the password file", path);
        ok = false;
    }
    char buffer[4096];
    while (ok) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried; 0 is the end of the file.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            error = SystemError("Could not read the password file", path);
            ok = false;
        }
        if (count <= 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    if (!ok) return false;

    std::size_t start = 0;
    std::size_t lineNumber = 0;
    // An empty file gives no entries and no header check. A final newline ends the loop, since
    // start then equals the size.
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (++lineNumber == 1) {
            if (line != kFileHeader) {
                error = "The password file " + path + " is not one this program reads";
                return false;
            }
            continue;
        }
        if (line.empty()) continue;
        const auto first = line.find('\t');
        const auto second = first == std::string::npos ? first : line.find('\t', first + 1);
        Entry entry;
        if (second == std::string::npos || line.find('\t', second + 1) != std::string::npos ||
            !Unescape(line.substr(0, first), entry.url) ||
            !Unescape(line.substr(first + 1, second - first - 1), entry.user) ||
            !Unescape(line.substr(second + 1), entry.password)) {
            error =
                "The password file " + path + " is damaged at line " + std::to_string(lineNumber);
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

// Writes a new private file beside the old one and renames it over, so a crash leaves one or
// the other whole.
bool WriteEntries(const std::string& path, const std::vector<Entry>& entries, std::string& error) {
    // Every entry is written again each time, in the order read, with new ones at the end.
    std::string text = std::string(kFileHeader) + "\n";
    for (const Entry& entry : entries)
        text +=
            Escape(entry.url) + "\t" + Escape(entry.user) + "\t" + Escape(entry.password) + "\n";
    std::string temporary = path + "-XXXXXX";
    // The six Xs are replaced in place, so temporary then names the file that was made.
    const int fd = ::mkstemp(temporary.data());  // mode 0600
    if (fd < 0) {
        error = SystemError("Could not write the password file", path);
        return false;
    }
    std::size_t written = 0;
    bool ok = true;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            ok = false;
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    // fsync before the rename, so the new name never points at content not yet on disk.
    ok = ok && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    if (!ok) error = SystemError("Could not write the password file", path);
    ::close(fd);
    // rename replaces the old file in one step within the same folder.
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = SystemError("Could not replace the password file", path);
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Example: "/home/u/.agendix/sync/passwords" gives "/home/u/.agendix/sync/". A path without a
    // slash gives an empty text, since npos + 1 is 0, and then "." is opened.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    // Syncing the folder makes the rename itself last; a failure here is ignored because the new
    // file is already in place.
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

// Tells whether a session bus can be reached without starting one: an address in the environment,
// or a socket named bus in the runtime folder.
bool SessionBusKnown() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    // Without either, GLib would try to start a bus through X11; never worth it here.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    struct stat info {};
    return ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

// First asks whether the secrets service runs now (NameHasOwner), then whether D-Bus could start
// it on demand (ListActivatableNames). Each call waits at most 2000 ms, and a failed call just
// moves on to the next.
bool SecretServiceAvailable() {
    if (!SessionBusKnown()) return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        if (error != nullptr) g_error_free(error);
        return false;
    }
    bool available = false;
    for (const char* method : {"NameHasOwner", "ListActivatableNames"}) {
        const bool ask = std::strcmp(method, "NameHasOwner") == 0;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
            ask ? g_variant_new("(s)", "org.freedesktop.secrets") : nullptr, nullptr,
            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        if (reply == nullptr) continue;
        if (ask) {
            gboolean owned = FALSE;
            g_variant_get(reply, "(b)", &owned);
            available = owned;
        } else {
            GVariantIter* names = nullptr;
            g_variant_get(reply, "(as)", &names);
            const gchar* name = nullptr;
            while (g_variant_iter_loop(names, "&s", &name))
                if (std::strcmp(name, "org.freedesktop.secrets") == 0) available = true;
            g_variant_iter_free(names);
        }
        g_variant_unref(reply);
        if (available) break;
    }
    g_object_unref(bus);
    return available;
}

PasswordStore::PasswordStore(std::string programFolder, PasswordBackend backend)
    : folder_(std::move(programFolder)), backend_(backend) {
    // A trailing slash is added so FilePath can append directly; an empty folder stays empty and
    // the file path becomes relative.
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

std::string PasswordStore::FilePath() const {
    return folder_ + "sync/passwords";
}

// The probe runs once; a keyring that appears or goes away later is not noticed by this store.
PasswordBackend PasswordStore::InUse() {
    if (backend_ == PasswordBackend::Automatic && !resolved_) {
        backend_ =
            SecretServiceAvailable() ? PasswordBackend::SecretService : PasswordBackend::File;
        resolved_ = true;
    }
    return backend_;
}

bool PasswordStore::Save(const PasswordKey& key, const std::string& password, std::string& error) {
    if (InUse() == PasswordBackend::SecretService) {
        GError* failure = nullptr;
        const std::string label = "Agendix: " + key.user + " at " + key.accountUrl;
        // libsecret updates an item whose attributes match instead of adding a second one.
        const gboolean stored = secret_password_store_sync(
            Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(), nullptr, &failure,
            "url", key.accountUrl.c_str(), "user", key.user.c_str(), nullptr);
        if (!stored) {
            error = "The desktop keyring did not keep the password: " + TakeError(failure);
            return false;
        }
        return true;
    }
    // The folder is made and checked before reading, so a first Save on a new machine creates it.
    if (!PrepareFolder(folder_ + "sync", error)) return false;
    std::vector<Entry> entries;
    // Any read failure, a damaged file included, stops the save, so the other entries are never
    // lost by rewriting.
    if (!ReadEntries(FilePath(), entries, error)) return false;
    bool replaced = false;
    // Every matching entry is updated, not just the first.
    for (Entry& entry : entries) {
        if (entry.url == key.accountUrl && entry.user == key.user) {
            entry.password = password;
            replaced = true;
        }
    }
    if (!replaced) entries.push_back({key.accountUrl, key.user, password});
    return WriteEntries(FilePath(), entries, error);
}

// A nullopt with an empty error means no password is stored; with an error it means the lookup
// failed. File mode does not make the folder, and a missing file is simply not found.
std::optional<std::string> PasswordStore::Load(const PasswordKey& key, std::string& error) {
    error.clear();
    if (InUse() == PasswordBackend::SecretService) {
        GError* failure = nullptr;
        gchar* found =
            secret_password_lookup_sync(Schema(), nullptr, &failure, "url", key.accountUrl.c_str(),
                                        "user", key.user.c_str(), nullptr);
        if (failure != nullptr) {
            error = "The desktop keyring did not give the password: " + TakeError(failure);
            return std::nullopt;
        }
        if (found == nullptr) return std::nullopt;
        std::string password(found);
        secret_password_free(found);
        return password;
    }
    std::vector<Entry> entries;
    if (!ReadEntries(FilePath(), entries, error)) return std::nullopt;
    for (const Entry& entry : entries)
        if (entry.url == key.accountUrl && entry.user == key.user) return entry.password;
    return std::nullopt;
}

bool PasswordStore::Remove(const PasswordKey& key, std::string& error) {
    if (InUse() == PasswordBackend::SecretService) {
        GError* failure = nullptr;
        // Clearing an item that does not exist sets no error, so it counts as success.
        secret_password_clear_sync(Schema(), nullptr, &failure, "url", key.accountUrl.c_str(),
                                   "user", key.user.c_str(), nullptr);
        if (failure != nullptr) {
            error = "The desktop keyring did not remove the password: " + TakeError(failure);
            return false;
        }
        return true;
    }
    std::vector<Entry> entries;
    if (!ReadEntries(FilePath(), entries, error)) return false;
    const auto before = entries.size();
    std::erase_if(entries, [&](const Entry& entry) {
        return entry.url == key.accountUrl && entry.user == key.user;
    });
    // Nothing matched: the file is not rewritten, so a missing file stays missing.
    if (entries.size() == before) return true;
    return WriteEntries(FilePath(), entries, error);
}

}  // namespace agendix
