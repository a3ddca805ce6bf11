#pragma once
// The sync of the organiser's stores against each real server kind the tests start on loopback
// (Radicale, Xandikos): a fixture parameterized by the kind, with the helpers that read and
// write both sides.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RadicaleServer.h"
#include "core/interchange/ContactCard.h"
#include "core/sync/DavClient.h"
#include "core/sync/SyncEngine.h"

namespace agendix::testing {

enum class ServerKind { Radicale, Xandikos };

// Resource bodies as another client writes them.
std::string Calendar(const std::string& components);
std::string Vevent(const std::string& uid, const std::string& start, const std::string& summary,
                   const std::string& more = "");
std::string Card(const std::string& uid, const std::string& family, const std::string& given,
                 const std::string& more = "");
bool Has(const std::string& text, const std::string& part);

// "Radicale", "Xandikos": the test's name suffix.
std::string ServerKindName(const ::testing::TestParamInfo<ServerKind>& info);

// What one side holds: UID -> the title (events) or surname (contacts).
using Holdings = std::map<std::string, std::string>;

class ServerStoreSync : public ::testing::TestWithParam<ServerKind> {
  protected:
    void SetUp() override;

    // alice's account at the server's root, as a user would give it.
    DavAccount Account() const;
    // One sync of the program folder's stores, opened afresh as a new run of the program would.
    std::vector<CollectionReport> Sync(DavClient& client);
    // A sync that must finish: "events: S sent, R received, D deleted, C conflicts | contacts".
    std::string SyncOk();
    void Import(const std::string& name, const std::string& text);

    Holdings LocalEvents();
    Holdings LocalContacts();
    std::optional<ContactCard> LocalContact(const std::string& uid);
    // UID -> body on the server; fails on a UID kept twice.
    std::map<std::string, std::string> Bodies(const std::string& collection, CollectionKind kind);
    Holdings ServerEvents();
    Holdings ServerContacts();

    std::string EventUrl(const std::string& uid) const;
    std::string CardUrl(const std::string& uid) const;
    // Writes url as another client would: created, or replaced over its current ETag.
    void PutThere(const std::string& url, CollectionKind kind, const std::string& body);
    void RemoveThere(const std::string& url);

    // A plain event on 14-12-2026 stored the way the event editor stores it (no UID yet).
    void AddEventHere(const std::string& title, int hour);
    // Changes (or with an empty title deletes) the plain event of 14-12-2026 titled title.
    void EditEventHere(const std::string& title, const std::string& newTitle);

    ScratchFolder scratch_;
    ServerKind kind_ = ServerKind::Radicale;
    std::string base_, home_, calendar_, book_;
    std::unique_ptr<DavClient> client_;
};

// The server of that kind, started on first use and kept for the test program's life; nullptr
// with the reason when it cannot start.
const std::string* ServerBaseUrl(ServerKind kind, std::string& error);

}  // namespace agendix::testing
