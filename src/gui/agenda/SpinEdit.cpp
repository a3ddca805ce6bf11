/*
 * A number field paired with a self-drawn two-arrow window that share one rectangle. Clicks on the
 * arrows and the Up and Down keys step the value by increment, clamped to minimum..maximum; typing
 * parses the text into the value. SetValue rewrites the field under the setting_ flag, so its own
 * writes never reach Typed. Both steps and typing call OnChange, and leaving the field rewrites it
 * with the value in force.
 */
#include "gui/agenda/SpinEdit.h"

#include <algorithm>
#include <climits>

#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace agendix {

namespace {

// The arrows take this many pixels from the right of the rectangle; the field gets width minus 15.
constexpr int kArrowsWidth = 15;

// Two arrow buttons in one small window: the upper half steps up, the lower half down.
class SpinArrows final : public wxWindow {
  public:
    SpinArrows(wxWindow* parent, const wxPoint& at, const wxSize& size,
               std::function<void(int)> step)
        : wxWindow(parent, wxID_ANY, at, size, wxBORDER_NONE), step_(std::move(step)) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &SpinArrows::OnPaint, this);
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
            // The upper half steps up and the lower half down: with height 21, half is 10, so y
            // 0..9 gives +1 and y 10..20 gives -1.
            pressed_ = event.GetY() < GetClientSize().GetHeight() / 2 ? 1 : -1;
            Refresh();
            step_(pressed_);
        });
        // Steps here too, so the second click of a quick pair also counts; it leaves the drawn
        // state to the down and up handlers.
        Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
            step_(event.GetY() < GetClientSize().GetHeight() / 2 ? 1 : -1);
        });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
            pressed_ = 0;
            Refresh();
        });
    }

  private:
    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        const wxSize size = GetClientSize();
        const int half = size.GetHeight() / 2;
        const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
        const wxColour edge = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
        for (int part = 0; part < 2; ++part) {
            // The lower half takes the remaining height, so odd heights are covered: height 21
            // gives 0..9 and 10..20.
            const wxRect r(0, part * half, size.GetWidth(), part ? size.GetHeight() - half : half);
            // The half under the pressed button is filled with the shadow colour, and its triangle
            // points up or down.
            const bool down = pressed_ == (part ? -1 : 1);
            dc.SetPen(wxPen(edge));
            dc.SetBrush(wxBrush(down ? edge : face));
            dc.DrawRectangle(r);
            const int cx = r.x + r.width / 2, cy = r.y + r.height / 2;
            const wxPoint up[] = {{cx - 3, cy + 2}, {cx + 3, cy + 2}, {cx, cy - 2}};
            const wxPoint dn[] = {{cx - 3, cy - 1}, {cx + 3, cy - 1}, {cx, cy + 2}};
            dc.SetPen(*wxBLACK_PEN);
            dc.SetBrush(*wxBLACK_BRUSH);
            dc.DrawPolygon(3, part ? dn : up);
        }
    }

    std::function<void(int)> step_;
    int pressed_ = 0;
};

}  // namespace

SpinEdit::SpinEdit(wxWindow* parent, int x, int y, int width, int height, int minimum, int maximum,
                   int increment)
    : minimum_(minimum), maximum_(maximum), increment_(increment) {
    field_ =
        new wxTextCtrl(parent, wxID_ANY, "0", wxPoint(x, y), wxSize(width - kArrowsWidth, height));
    arrows_ = new SpinArrows(parent, wxPoint(x + width - kArrowsWidth, y),
                             wxSize(kArrowsWidth, height), [this](int d) { Step(d); });
    // setting_ is true only inside SetValue, so programmatic text changes are not treated as
    // typing.
    field_->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        event.Skip();
        if (!setting_) Typed();
    });
    field_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_UP)
            Step(1);
        else if (event.GetKeyCode() == WXK_DOWN)
            Step(-1);
        else
            event.Skip();
    });
    // A field left empty or unreadable shows the value in force again.
    field_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        // Skip lets the field do its own focus handling as well.
        event.Skip();
        SetValue(value_);
    });
}

void SpinEdit::SetValue(int value) {
    value_ = value;
    const wxString text = wxString::Format("%d", value);
    // Returns early when the text already matches, so the caret is not moved while the user's text
    // already shows the value.
    if (field_->GetValue() == text) return;
    setting_ = true;
    field_->ChangeValue(text);
    field_->SetInsertionPointEnd();
    setting_ = false;
}

void SpinEdit::Step(int direction) {
    // Summed in long long so that a value near INT_MAX plus the increment cannot overflow: value
    // 95, increment 10, maximum 100 gives 105, then 100.
    const long long next = static_cast<long long>(value_) + direction * increment_;
    SetValue(static_cast<int>(std::clamp<long long>(next, minimum_, maximum_)));
    // OnChange runs even when clamping left the value unchanged.
    if (OnChange) OnChange(value_);
}

void SpinEdit::Typed() {
    long number = 0;
    if (!field_->GetValue().ToLong(&number)) return;  // "-" or empty while typing
    // Typed numbers are clamped only to the int range, not to minimum..maximum; long may be wider
    // than int.
    value_ = static_cast<int>(std::clamp<long>(number, INT_MIN, INT_MAX));
    if (OnChange) OnChange(value_);
}

}  // namespace agendix
