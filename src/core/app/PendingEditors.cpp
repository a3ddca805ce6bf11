#include "app/Defaults.h"

namespace agendix {

// The message is a fixed line, a line break, then what; the dialog's other two texts are empty.
void PendingEditors::Missing(const std::string& what) {
    dialog_.MexDialog(std::string("Questa funzione non è ancora disponibile:") + kLineBreak + what,
                      "", "");
}

int PendingEditors::NewEventForDate(TDateTime) {
    Missing("l'editor degli eventi");
    return 0;
}

int PendingEditors::EditEvent(const EventRef& ref, bool) {
    // A day's notes entry names no event: the event editor would open nothing for it either.
    if (ref.empty() || ref[0] != 'F') Missing("l'editor degli eventi");
    return -1;
}

int PendingEditors::DeleteDayEvents(const EventRef& ref) {
    return days_.DeleteDayEvents(ref);
}

bool PendingEditors::EditDayNotes(const EventRef&) {
    Missing("l'editor delle note");
    return true;
}

bool PendingEditors::DeleteDayNotes(const EventRef&) {
    Missing("la cancellazione delle note");
    return false;
}

int PendingEditors::new_rubrica() {
    Missing("la scheda dei contatti della rubrica");
    return 0;
}

int PendingEditors::edit_rubrica(int) {
    Missing("la scheda dei contatti della rubrica");
    return 0;
}

int PendingEditors::ShowSkinManager() {
    Missing("la gestione degli skin");
    return 0;
}

void PendingEditors::ShowCredits() {
    Missing("la finestra dei crediti");
}

}  // namespace agendix
