#pragma once
// The program's other windows as the main window's link commands reach them: the event and note
// editors, the contact window, the skin manager and the credits.
#include "core/app/MainViews.h"
#include "gui/addressbook/AddressBookWindows.h"
#include "gui/agenda/AgendaWindows.h"
#include "gui/app/CreditsWindow.h"

namespace agendix {

class ProgramEditors final : public Editors {
  public:
    // All three must outlive this object.
    ProgramEditors(AgendaWindows& agenda, AddressBookWindows& addressWindows,
                   CreditsWindow& credits)
        : agenda_(agenda), addressWindows_(addressWindows), credits_(credits) {}

    int NewEventForDate(DateTime date) override { return agenda_.NewEventForDate(date); }
    int EditEvent(const EventRef& ref, bool fromAlert) override {
        return agenda_.EditEvent(ref, fromAlert);
    }
    int DeleteDayEvents(const EventRef& ref) override { return agenda_.DeleteDayEvents(ref); }
    bool EditDayNotes(const EventRef& ref) override { return agenda_.EditDayNotes(ref); }
    bool DeleteDayNotes(const EventRef& ref) override { return agenda_.DeleteDayNotes(ref); }
    int NewContact() override { return addressWindows_.NewContact(); }
    int EditContact(int number) override { return addressWindows_.EditContact(number); }
    int ShowSkinManager() override { return addressWindows_.ShowSkinManager(); }
    void ShowCredits() override { credits_.ShowCredits(); }

  private:
    AgendaWindows& agenda_;
    AddressBookWindows& addressWindows_;
    CreditsWindow& credits_;
};

}  // namespace agendix
