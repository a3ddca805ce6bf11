#pragma once
// The program's other windows as the main window's link commands reach them: the event and note
// editors, the contact window, the skin manager and the credits.
#include <functional>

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

    int NewEventForDate(DateTime date) override {
        return After([&] { return agenda_.NewEventForDate(date); }, [](int r) { return r == 1; });
    }
    int EditEvent(const EventRef& ref, bool fromAlert) override {
        return After([&] { return agenda_.EditEvent(ref, fromAlert); });
    }
    int DeleteDayEvents(const EventRef& ref) override {
        return After([&] { return agenda_.DeleteDayEvents(ref); });
    }
    std::string ClearDayQuestion(const EventRef& ref) override {
        return agenda_.EventForm().ClearDayQuestion(ref);
    }
    bool EditDayNotes(const EventRef& ref) override {
        return After([&] { return agenda_.EditDayNotes(ref); }, [](bool r) { return r; });
    }
    bool DeleteDayNotes(const EventRef& ref) override {
        return After([&] { return agenda_.DeleteDayNotes(ref); }, [](bool r) { return r; });
    }
    int NewContact() override {
        return After([&] { return addressWindows_.NewContact(); }, [](int r) { return r == -1; });
    }
    int EditContact(int number) override {
        return After([&] { return addressWindows_.EditContact(number); },
                     [](int r) { return r == -1; });
    }
    int ShowSkinManager() override { return addressWindows_.ShowSkinManager(); }
    void ShowCredits() override { credits_.ShowCredits(); }

    // Called after an editor may have stored a change (the sync sends it soon).
    std::function<void()> LocalChanged;
    // True while an editor is open: the views are not to be reloaded under it.
    bool EditorOpen() const { return open_ > 0; }
    // Called when the last editor closed.
    std::function<void()> EditorsClosed;

  private:
    template <class Call, class Changed>
    auto After(Call call, Changed changed) -> decltype(call()) {
        ++open_;
        const auto result = call();
        --open_;
        if (changed(result) && LocalChanged) LocalChanged();
        if (open_ == 0 && EditorsClosed) EditorsClosed();
        return result;
    }
    template <class Call>
    auto After(Call call) -> decltype(call()) {
        return After(call, [](auto) { return true; });
    }

    int open_ = 0;
    AgendaWindows& agenda_;
    AddressBookWindows& addressWindows_;
    CreditsWindow& credits_;
};

}  // namespace agendix
