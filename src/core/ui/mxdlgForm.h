#pragma once
// The skinned question and warning dialog: the interface callers ask through, and the dialog's
// form (caption normalisation, which buttons show, the results).
#include <string>

#include "ui/Geometry.h"

namespace agendix {

inline constexpr int kMexFirstButton = 1;   // first button, or Enter
inline constexpr int kMexSecondButton = 2;  // second button, Escape, or the dialog closed

// What callers use to ask the user. A window-less caller (tests, the core) holds a reference to
// this and gets the skinned dialog from the program.
class MexDialogView {
  public:
    virtual ~MexDialogView() = default;
    // Shows text (line breaks separate lines) with one or two buttons, modally; an empty caption
    // means none is given ("Ok" when both are empty). Returns kMexFirstButton or kMexSecondButton.
    virtual int MexDialog(const std::string& text, const std::string& first = {},
                          const std::string& second = {}) = 0;
};

// Lower case, then the first letter (after a leading "&" accelerator mark) raised; only the
// letters a to z change case.
std::string NormaliseButtonCaption(const std::string& caption);

struct MexdlgCaptions {
    std::string First;
    std::string Second;  // empty: the second button is hidden
    friend bool operator==(const MexdlgCaptions&, const MexdlgCaptions&) = default;
};
// A lone second caption becomes the first; no caption at all gives "Ok"; both are normalised.
MexdlgCaptions NormaliseMexCaptions(const std::string& first, const std::string& second);

// The dialog's form: its fixed layout and what one MexDialog call shows.
class MexdlgForm {
  public:
    static constexpr const char* kCaption = " Warning ";
    static constexpr const char* kDefaultSecondCaption = "Annulla";
    static constexpr TSize kClientSize{373, 142};
    static constexpr TRect kFirstButtonRect{280, 96, 280 + 75, 96 + 25};   // BitBtn1
    static constexpr TRect kSecondButtonRect{184, 96, 184 + 75, 96 + 25};  // BitBtn2

    MexdlgForm(const std::string& text, const std::string& first, const std::string& second);

    const std::string& MessageText() const { return messageText_; }
    const std::string& FirstCaption() const { return captions_.First; }
    const std::string& SecondCaption() const { return captions_.Second; }
    bool SecondVisible() const { return !captions_.Second.empty(); }

    // The dialog's modal result for a way of closing it.
    static int FirstButtonResult() { return kMexFirstButton; }
    static int SecondButtonResult() { return kMexSecondButton; }

  private:
    std::string messageText_;
    MexdlgCaptions captions_;
};

}  // namespace agendix
