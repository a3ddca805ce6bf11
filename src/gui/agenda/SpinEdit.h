#pragma once
// A compact spin edit: a number field with two small arrow buttons stacked at its right, for
// dialogs laid out to the pixel (the toolkit's own spin control needs more room than they give).
#include <functional>

#include <wx/textctrl.h>
#include <wx/window.h>

namespace agendix {

class SpinEdit final {
  public:
    // The field and its arrows take the rectangle (x, y, width, height) of parent.
    SpinEdit(wxWindow* parent, int x, int y, int width, int height, int minimum, int maximum,
             int increment);

    // Called with each value the user types or steps to.
    std::function<void(int)> OnChange;

    int Value() const { return value_; }
    // Shows value without calling OnChange.
    void SetValue(int value);
    wxTextCtrl* Field() const { return field_; }

  private:
    void Step(int direction);
    void Typed();

    wxTextCtrl* field_;
    wxWindow* arrows_;
    int minimum_, maximum_, increment_;
    int value_ = 0;
    bool setting_ = false;
};

}  // namespace agendix
