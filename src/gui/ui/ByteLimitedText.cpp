#include "ui/ByteLimitedText.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

namespace agendix {

namespace {

std::string Utf8(const wxString& text) {
    return text.utf8_string();
}

// The number of characters (the control's positions) in the first bytes of text.
long Positions(const std::string& text, std::size_t bytes) {
    return static_cast<long>(wxString::FromUTF8(text.data(), bytes).length());
}

}  // namespace

ByteLimitedText::ByteLimitedText(wxTextCtrl* control, std::size_t maxBytes, StoredForm form)
    : control_(control), maxBytes_(maxBytes), form_(form), accepted_(Utf8(control->GetValue())) {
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
    const std::string text = Utf8(inserted);
    return FittingInsertion(Utf8(value.Left(from)), text, Utf8(value.Mid(to)), maxBytes_, form_)
               .size() == text.size();
}

void ByteLimitedText::OnKeyDown(wxKeyEvent& event) {
    // The program may have set the text since the last change: the next one starts from here.
    accepted_ = Utf8(control_->GetValue());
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
    accepted_ = Utf8(control_->GetValue());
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
    const std::string text = Utf8(pasted);
    const std::string_view kept =
        FittingInsertion(Utf8(value.Left(from)), text, Utf8(value.Mid(to)), maxBytes_, form_);
    const wxString keptText = wxString::FromUTF8(kept.data(), kept.size());
    control_->Replace(from, to, keptText);
    control_->SetInsertionPoint(from + static_cast<long>(keptText.length()));
    wxBell();
}

void ByteLimitedText::OnText(wxCommandEvent& event) {
    event.Skip();
    if (correcting_) return;
    // Text that reached the control some other way (an input method, a drop, the middle
    // button): what it added is cut to fit.
    const std::string now = Utf8(control_->GetValue());
    const LimitedEdit edit = LimitEdit(accepted_, now, maxBytes_, form_);
    accepted_ = edit.text;
    if (edit.text == now) return;
    correcting_ = true;
    control_->ChangeValue(wxString::FromUTF8(edit.text.data(), edit.text.size()));
    const long caret = Positions(edit.text, edit.caret);
    control_->SetInsertionPoint(caret);
    // The control may still move its caret after this change: put it back once it is done.
    wxTextCtrl* control = control_;
    control_->CallAfter([control, caret] { control->SetInsertionPoint(caret); });
    correcting_ = false;
}

}  // namespace agendix
