#pragma once
// The organiser's own data as LocalCollections for the sync engine: the calendar (day store and
// repeat store, through CalendarBridge) and the address book (through ContactBridge). A resource
// body is what WriteCalendar / WriteContacts make of the bridge's items; a body received is read
// with ParseCalendar / ParseContacts and put through the bridge under the UID the engine names.
//
// Built only where the bridges are (they come with the interchange work); until then the sync
// runs against folders of files (FolderCollection, `agx sync --files DIR`).

#if __has_include("core/interchange/CalendarBridge.h") && \
                  __has_include("core/interchange/ContactBridge.h")
#define AGENDIX_HAVE_BRIDGES 1

#include "core/interchange/CalendarBridge.h"
#include "core/interchange/ContactBridge.h"
#include "core/sync/SyncEngine.h"

namespace agendix {

class CalendarBridgeCollection : public LocalCollection {
  public:
    explicit CalendarBridgeCollection(CalendarBridge& bridge) : bridge_(bridge) {}

    std::vector<LocalEntry> List() override;
    std::string Get(const std::string& uid) override;
    LocalWrite Put(const std::string& uid, const std::string& body) override;
    bool Remove(const std::string& uid) override;
    // A second event with the copy's UID and " (conflict)" after its title (and overrides).
    bool KeepConflictCopy(const std::string& uid, const std::string& copyUid) override;
    // Compares the events as this program writes them, then (for what it cannot read) the texts.
    bool Matches(const std::string& uid, const std::string& body) override;

  private:
    CalendarBridge& bridge_;
};

class ContactBridgeCollection : public LocalCollection {
  public:
    explicit ContactBridgeCollection(ContactBridge& bridge) : bridge_(bridge) {}

    std::vector<LocalEntry> List() override;
    std::string Get(const std::string& uid) override;
    LocalWrite Put(const std::string& uid, const std::string& body) override;
    bool Remove(const std::string& uid) override;
    // A second card with the copy's UID and " (conflict)" after its names.
    bool KeepConflictCopy(const std::string& uid, const std::string& copyUid) override;
    bool Matches(const std::string& uid, const std::string& body) override;

  private:
    ContactBridge& bridge_;
};

}  // namespace agendix

#endif
