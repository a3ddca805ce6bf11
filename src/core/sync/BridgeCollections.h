#pragma once
// The organiser's own data as LocalCollections for the sync engine: the calendar (day store and
// repeat store, through CalendarBridge) and the address book (through ContactBridge). A resource
// body is what WriteCalendar / WriteContacts make of the bridge's items; a body received is read
// with ParseCalendar / ParseContacts and put through the bridge under the UID the engine names.
// A file that cannot be read raises ArchiveError out of List, Get and Remove: the engine stops
// that collection rather than take an unreadable store for an empty one.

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
    // A second event with the copy's UID and " (conflict)" after its title (and overrides').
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
    // A second card with the copy's UID and " (conflict)" after its surname (or first name) and
    // formatted name.
    bool KeepConflictCopy(const std::string& uid, const std::string& copyUid) override;
    bool Matches(const std::string& uid, const std::string& body) override;

  private:
    ContactBridge& bridge_;
};

// The outcome of a bridge's Put as the engine takes it: Skipped is a failure with its reason.
LocalWrite ToLocalWrite(const PutOutcome& outcome);

}  // namespace agendix
