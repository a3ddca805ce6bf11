#pragma once
// Keeps the UTF-8 text of a text control within the byte size of the field it is stored in, as
// the user types, pastes or drops text: a key whose character does not fit is refused, a paste is
// cut between characters to what fits, and what the control held stays as it was.
//
//   title_ = std::make_unique<ByteLimitedText>(titleEdit, 40);
//   description_ = std::make_unique<ByteLimitedText>(descriptionEdit, 1000, StoredForm::Lines);
//
// Bind the control's own wxEVT_TEXT handler before making this object: its handler then runs
// first and the control's one sees only text that fits.
#include <cstddef>
#include <string>

#include <wx/textctrl.h>

#include "core/ui/ByteLimit.h"

namespace agendix {

class ByteLimitedText final {
  public:
    // control must outlive this object.
    ByteLimitedText(wxTextCtrl* control, std::size_t maxBytes, StoredForm form = StoredForm::Plain);
    ~ByteLimitedText();
    ByteLimitedText(const ByteLimitedText&) = delete;
    ByteLimitedText& operator=(const ByteLimitedText&) = delete;

  private:
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnPaste(wxClipboardTextEvent& event);
    void OnText(wxCommandEvent& event);
    // True when inserted fits in place of the selection.
    bool Fits(const wxString& inserted) const;

    wxTextCtrl* control_;
    std::size_t maxBytes_;
    StoredForm form_;
    std::string accepted_;  // the text before the change being handled
    bool correcting_ = false;
};

}  // namespace agendix
