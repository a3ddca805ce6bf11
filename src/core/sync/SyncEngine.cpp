/*
 * Runs each sync target through CollectionSync against one server, sharing one set of collection
 * states that is loaded once from the state file. Each outcome becomes a CollectionReport. A step
 * after every write calls afterWrite and then honours shouldStop by throwing. Helpers derive a
 * resource's UID and a stable UID for a conflict copy.
 */
#include "core/sync/SyncEngine.h"

#include "core/archive/Archive.h"
#include "core/sync/CollectionSync.h"
#include "core/sync/ResourceText.h"
#include "core/sync/WebDav.h"
#include "core/util/Fnv1a.h"

namespace agendix {

namespace {

std::string Plural(int count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

SyncKind SyncKindOf(CollectionKind kind) {
    return kind == CollectionKind::Calendar ? SyncKind::Calendar : SyncKind::AddressBook;
}

}  // namespace

bool LocalCollection::Matches(const std::string& uid, const std::string& body) {
    return SameResourceContent(Get(uid), body);
}

// Counts appear only when there is no error, and deletions on both sides add up, e.g. "Work: 3
// sent, 0 received, 1 deleted, 1 conflict, 2 problems".
std::string CollectionReport::Summary() const {
    const std::string name = displayName.empty() ? ComparablePath(url) : displayName;
    if (!error.empty()) return name + ": " + error;
    std::string text = name + ": " + std::to_string(sent) + " sent, " + std::to_string(received) +
                       " received, " + std::to_string(deletedHere + deletedThere) + " deleted, " +
                       Plural(conflicts, "conflict");
    if (!problems.empty()) text += ", " + Plural(static_cast<int>(problems.size()), "problem");
    return text;
}

// server_ binds to the owned DavCollectionServer, so ownServer_ must be initialised first; the
// other constructor borrows a server the caller keeps alive.
SyncEngine::SyncEngine(DavClient& client, SyncStateFile stateFile)
    : ownServer_(std::make_unique<DavCollectionServer>(client)),
      server_(*ownServer_),
      stateFile_(std::move(stateFile)) {}

SyncEngine::SyncEngine(CollectionServer& server, SyncStateFile stateFile)
    : server_(server), stateFile_(std::move(stateFile)) {}

SyncEngine::~SyncEngine() = default;

// The suffix is the first 10 of the 16 hex digits of an FNV-1a hash of uid, a newline and
// fingerprint, so the same pair always gives the same copy UID.
std::string SyncEngine::ConflictCopyUid(const std::string& uid, const std::string& fingerprint) {
    return uid + "-conflict-" + Hex64Text(Fnv1a(uid + '\n' + fingerprint)).substr(0, 10);
}

std::string SyncEngine::UidOfResource(const std::string& body, const std::string& href,
                                      CollectionKind kind) {
    // The UID of the object itself: inside the first VEVENT (not one of its alarms), or the card.
    const int depth = kind == CollectionKind::Calendar ? 2 : 1;
    int level = 0;
    for (const std::string& line : UnfoldedContentLines(body)) {
        const std::string name = ContentLineName(line);
        if (name == "BEGIN") {
            ++level;
        } else if (name == "END") {
            --level;
        } else if (name == "UID" && level == depth) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos && colon + 1 < line.size())
                return line.substr(colon + 1);
        }
    }
    // With no usable UID, the href's last segment is used, minus its extension and
    // percent-decoded: "abc%40x.ics" gives "abc@x"; a leading dot does not count as an extension.
    std::string path = ComparablePath(href);
    path = path.substr(path.rfind('/') + 1);
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot > 0) path.erase(dot);
    return PercentDecodedSegment(path);
}

std::vector<CollectionReport> SyncEngine::Run(const std::vector<SyncTarget>& targets) {
    std::vector<CollectionReport> reports;
    std::vector<CollectionSyncState> states;
    std::vector<std::string> problems;
    std::string error;
    // Read once for all targets; if loading fails, every target reports that same error.
    const bool loaded = stateFile_.Load(states, problems, error);
    for (const SyncTarget& target : targets) {
        CollectionReport report;
        report.url = target.collection.url;
        report.displayName = target.collection.displayName;
        if (!loaded) {
            report.error = error;
            reports.push_back(std::move(report));
            continue;
        }
        // Load problems go only on the first collection's report.
        if (reports.empty()) report.problems = problems;
        CollectionSyncState* state = nullptr;
        // States match by exact URL; a collection seen for the first time gets a fresh state.
        for (CollectionSyncState& candidate : states)
            if (candidate.url == target.collection.url) state = &candidate;
        if (state == nullptr) {
            CollectionSyncState fresh;
            fresh.url = target.collection.url;
            fresh.kind = SyncKindOf(target.collection.kind);
            states.push_back(std::move(fresh));
            state = &states.back();
        }
        state->displayName = target.collection.displayName;
        // Records linked to another collection of the same kind (chosen or not) stay out.
        std::set<std::string> elsewhere;
        for (const CollectionSyncState& other : states)
            if (&other != state && other.kind == state->kind)
                for (const auto& [href, item] : other.items) elsewhere.insert(item.localId);
        const std::function<void()> step = [this] {
            if (afterWrite) afterWrite();
            if (shouldStop && shouldStop()) throw StopRequested{};
        };
        try {
            // Once a stop is requested, each remaining target throws here too, so every one of
            // them reports the stop.
            if (shouldStop && shouldStop()) throw StopRequested{};
            CollectionSync(server_, stateFile_, target, *state, elsewhere, step, report).Run();
        } catch (const StateNotSaved&) {
            // report.error says why
        } catch (const StopRequested&) {
            report.error = "The sync was stopped before the end; the next one finishes it";
        } catch (const ArchiveError& error) {
            // A local file that cannot be read: nothing is taken for deleted, the next run retries.
            report.error = std::string("The local data could not be read: ") + error.what();
        }
        reports.push_back(std::move(report));
    }
    return reports;
}

}  // namespace agendix
