#pragma once
// The rules of the "Recently deleted" window: the trashed items newest first (title, when
// deleted), and Restore, which puts the chosen one back through the sync's local collections and
// says what came back or why nothing did. The window (gui/trash) shows Rows and Message and
// forwards the selection and the button here.
#include <functional>
#include <string>
#include <vector>

#include "core/text/Translate.h"

namespace agendix {

struct TrashRow {
    std::string id;
    std::string title;    // "Dentist, 2027-03-05 10:30" or "Anna Bianchi"
    std::string deleted;  // "2026-12-13 17:20"
};

class TrashView {
  public:
    virtual ~TrashView() = default;
    // Rows, Selected or Message changed.
    virtual void ListChanged() = 0;
};

class TrashForm {
  public:
    static constexpr const char* kCaption = TrNoop("Recently deleted");
    static constexpr const char* kTitleColumn = TrNoop("Item");
    static constexpr const char* kDeletedColumn = TrNoop("Deleted");
    static constexpr int kClientWidth = 440;
    static constexpr int kClientHeight = 300;

    // appDir ends in "/".
    explicit TrashForm(std::string appDir);

    void SetView(TrashView* view) { view_ = view; }

    // Reads the trash again; the selection goes to the first row.
    void Fill();
    void Select(int row);
    bool CanRestore() const { return Selected >= 0 && Selected < static_cast<int>(Rows.size()); }
    // Restores the selected item; true when it came back.
    bool OnRestore();

    std::vector<TrashRow> Rows;
    int Selected = -1;
    std::string Message;  // what the last action did, or why the list is empty or short
    // Called after an item came back, so that the program shows it (its views read the stores
    // again).
    std::function<void()> AfterRestore;

  private:
    void Changed();

    std::string appDir_;
    TrashView* view_ = nullptr;
};

}  // namespace agendix
