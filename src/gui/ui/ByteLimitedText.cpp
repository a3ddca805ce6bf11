#include "gui/ui/ByteLimitedText.h"
#include "gui/ui/TextConversion.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

namespace agendix {

namespace {

// The number of characters (the control's positions) in the first bytes of text.
long Positions(const std::string& text, std::size_t bytes) {
    return static_cast<long>(ToWx(std::string_view(text).substr(0, bytes)).length());
}

}  // namespace

ByteLimitedText::ByteLimitedText(wxTextCtrl* control, std::size_t maxBytes, StoredForm form)
    : control_(control), maxBytes_(maxBytes), form_(form), accepted_(FromWx(control->GetValue())) {
    control_->Bind(wxEVT_KEY_DOWN, &ByteLimitedText::OnKeyDown, this);
    control_->Bind(wxEVT_CHAR, &ByteLimitedText::OnChar, this);
    control_->Bind(wxEVT_TEXT_PASTE, &ByteLimitedText::OnPaste, this);
    control_->Bind(wxEVT_TEXT, &ByteLimitedText::OnText, this);
}

ByteLimitedText::~ByteLimitedText() {
    control_->Unbind(wxEVT_KEY_DOWN, &ByteLimitedText::OnKeyDown, this);
    control_->Unbind(wxEVT_CHAR, &ByteLimitedText::OnChar, this);
    control_->Unbind(wxEVT_TEXT_PASTE, &ByteLimitedText::OnPaste, this);
    control_->Unbind(wxEVT_TEXT, &ByteLimitedText::OnText, this);
}

bool ByteLimitedText::Fits(const wxString& inserted) const {
    long from = 0, to = 0;
    control_->GetSelection(&from, &to);
    const wxString value = control_->GetValue();
    const std::string text = FromWx(inserted);
    return FittingInsertion(FromWx(value.Left(from)), text, FromWx(value.Mid(to)), maxBytes_, form_)
               .size() == text.size();
}

void ByteLimitedText::OnKeyDown(wxKeyEvent& event) {
    // The program may have set the text since the last change: the next one starts from here.
    accepted_ = FromWx(control_->GetValue());
    event.Skip();
}

void ByteLimitedText::OnChar(wxKeyEvent& event) {
    event.Skip();
    if (event.ControlDown() && !event.AltDown()) return;  // a shortcut, not a character
    wxString inserted;
    const int key = event.GetKeyCode();
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && control_->IsMultiLine())
        inserted = "\n";
    else if (event.GetUnicodeKey() != WXK_NONE && event.GetUnicodeKey() >= ' ' &&
             event.GetUnicodeKey() != WXK_DELETE)
        inserted = wxString(event.GetUnicodeKey());
    if (inserted.empty() || Fits(inserted)) return;
    event.Skip(false);  // refused: the text stays as it is
    wxBell();
}

void ByteLimitedText::OnPaste(wxClipboardTextEvent& event) {
    accepted_ = FromWx(control_->GetValue());
    wxString pasted;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data))
            pasted = data.GetText();
        wxTheClipboard->Close();
    }
    if (pasted.empty() || Fits(pasted)) {
        event.Skip();
        return;
    }
    // Only the beginning that fits goes in, in place of the selection.
    long from = 0, to = 0;
    control_->GetSelection(&from, &to);
    const wxString value = control_->GetValue();
    const std::string text = FromWx(pasted);
    const std::string_view kept =
        FittingInsertion(FromWx(value.Left(from)), text, FromWx(value.Mid(to)), maxBytes_, form_);
    const wxString keptText = ToWx(kept);
    control_->Replace(from, to, keptText);
    control_->SetInsertionPoint(from + static_cast<long>(keptText.length()));
    wxBell();
}

void ByteLimitedText::OnText(wxCommandEvent& event) {
    event.Skip();
    if (correcting_) return;
    // Text that reached the control some other way (an input method, a drop, the middle
    // button): what it added is cut to fit.
    const std::string now = FromWx(control_->GetValue());
    const LimitedEdit edit = LimitEdit(accepted_, now, maxBytes_, form_);
    accepted_ = edit.text;
    if (edit.text == now) return;
    correcting_ = true;
    control_->ChangeValue(ToWx(edit.text));
    const long caret = Positions(edit.text, edit.caret);
    control_->SetInsertionPoint(caret);
    // The control may still move its caret after this change: put it back once it is done.
    wxTextCtrl* control = control_;
    control_->CallAfter([control, caret] { control->SetInsertionPoint(caret); });
    correcting_ = false;
}

}  // namespace agendix
