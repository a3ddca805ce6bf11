#pragma once
// The note editor's form: the free notes of one day, written or changed in a modal dialog, and
// their deletion. The window shows Memo1, reports what the user types and how it closed.
//
//   MemoEditorForm notes(appDir, window, dialog);
//   if (notes.EditDayNotes("xx07-03-2003")) pages.show_last(size);

#include <string>

#include "agenda/EventRecord.h"
#include "ui/Geometry.h"
#include "ui/mxdlgForm.h"

namespace agendix {

class MemoEditorForm;

class MemoEditorView {
  public:
    virtual ~MemoEditorView() = default;
    // Shows the dialog modally over form.Memo1; returns kModalOk to store, anything else to leave.
    virtual int ShowModal(MemoEditorForm& form) = 0;
};

class MemoEditorForm {
  public:
    static constexpr const char* kCaption = " Memo Editor ";
    static constexpr TSize kClientSize{408, 246};
    static constexpr TPoint kPosition{210, 103};
    static constexpr TSize kMinimumSize{250, 215};

    // appDir ends in "/"; the day archives are in appDir + "day/".
    MemoEditorForm(const std::string& appDir, MemoEditorView& view, MexDialogView& dialog);

    // Opens the notes of the day named by characters 3 to 12 of ref and stores them on OK (an
    // emptied memo removes them). True when the last view is to be shown again; false when ref
    // names no day or the day could not be read, and nothing changed.
    bool EditDayNotes(const EventRef& ref);
    // True when the day had notes and they were removed.
    bool DeleteDayNotes(const EventRef& ref);

    // The text in the dialog, lines separated by "\n".
    std::string Memo1;

  private:
    std::string dayDir_;
    MemoEditorView& view_;
    MexDialogView& dialog_;
};

}  // namespace agendix
