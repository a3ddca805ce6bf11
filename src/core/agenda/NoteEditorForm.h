#pragma once
// The note editor's form: the free notes of one day, written or changed in a modal dialog, and
// their deletion. The window shows Text, lets the user change it and reports how it closed.
//
//   NoteEditorForm notes(appDir, window, dialog);
//   if (notes.EditDayNotes("xx07-03-2003")) pages.ShowLastPage(size);

#include <string>

#include "core/agenda/EventRecord.h"
#include "core/text/Translate.h"
#include "core/ui/Geometry.h"
#include "core/ui/MessageDialogForm.h"

namespace agendix {

class NoteEditorForm;

class NoteEditorView {
  public:
    virtual ~NoteEditorView() = default;
    // Shows the dialog modally over form.Text; returns kModalOk to store, anything else to leave.
    virtual int ShowModal(NoteEditorForm& form) = 0;
};

class NoteEditorForm {
  public:
    static constexpr const char* kCaption = TrNoop(" Note Editor ");
    static constexpr Size kClientSize{408, 246};
    static constexpr Point kPosition{210, 103};
    static constexpr Size kMinimumSize{250, 215};

    // appDir ends in "/"; the day archives are in appDir + "day/".
    NoteEditorForm(const std::string& appDir, NoteEditorView& view, MessageDialogView& dialog);

    // Opens the notes of the day named by characters 3 to 12 of ref and stores them on OK (an
    // emptied memo removes them). True when the last view is to be shown again; false when ref
    // names no day or the day could not be read, and nothing changed.
    bool EditDayNotes(const EventRef& ref);
    // True when the day had notes and they were removed.
    bool DeleteDayNotes(const EventRef& ref);

    // The text in the dialog, lines separated by "\n".
    std::string Text;

  private:
    std::string dayDir_;
    NoteEditorView& view_;
    MessageDialogView& dialog_;
};

}  // namespace agendix
