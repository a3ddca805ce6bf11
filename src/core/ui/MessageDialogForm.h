#pragma once
// The skinned question and warning dialog: the interface callers ask through, and the dialog's
// form (caption normalisation, which buttons show, the results).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/Translate.h"
#include "core/ui/Geometry.h"

namespace agendix {

inline constexpr int kFirstButton = 1;   // first button, or Enter
inline constexpr int kSecondButton = 2;  // second button, Escape, or the dialog closed
// The cancel button of a question that has one, and then also Escape and the dialog closed.
inline constexpr int kCancelled = 3;

// A question that says which answer Enter gives, and may have a way out that does nothing: a
// destructive confirmation gives its "No" to Enter, a choice between two changes offers "Cancel".
struct Question {
    std::string text;
    std::string first;
    std::string second;
    std::string cancel;             // a third button; empty: none
    int enterGives = kFirstButton;  // kFirstButton, kSecondButton or kCancelled (with a cancel)
};

// What callers use to ask the user. A window-less caller (tests, the core) holds a reference to
// this and gets the skinned dialog from the program.
class MessageDialogView {
  public:
    virtual ~MessageDialogView() = default;
    // Shows text (line breaks separate lines) with one or two buttons, modally; an empty caption
    // means none is given ("Ok" when both are empty). Returns kFirstButton or kSecondButton.
    virtual int Ask(const std::string& text, const std::string& first = {},
                    const std::string& second = {}) = 0;
    // Shows the question modally; returns kFirstButton, kSecondButton or kCancelled. A view that
    // knows no more than Ask answers through it.
    virtual int AskQuestion(const Question& question) {
        return Ask(question.text, question.first, question.second);
    }
};

// A confirmation of something that loses data: "Yes" and "No", where Enter, Escape and closing
// the dialog all answer "No". True for "Yes".
bool ConfirmDestructive(MessageDialogView& dialog, const std::string& text);
inline constexpr const char* kYesCaption = TrNoop("Yes");
inline constexpr const char* kNoCaption = TrNoop("No");

// Lower case, then the first letter (after a leading "&" accelerator mark) raised; only the
// letters a to z change case.
std::string NormaliseButtonCaption(const std::string& caption);

struct MessageDialogCaptions {
    std::string First;
    std::string Second;  // empty: the second button is hidden
    friend bool operator==(const MessageDialogCaptions&, const MessageDialogCaptions&) = default;
};
// A lone second caption becomes the first; no caption at all gives "Ok"; both are normalised.
MessageDialogCaptions NormaliseDialogCaptions(const std::string& first, const std::string& second);

// What the window measured for one dialog: the message font, the buttons as the toolkit draws
// them (glyph and caption), the skin's frame and the room the screen leaves.
struct MessageDialogMeasures {
    std::function<int(std::string_view)> TextWidth;  // one line in the message font
    int LineHeight = 0;
    Size FirstButton;    // the smallest size that shows the glyph and the caption
    Size SecondButton;   // ignored when the second button is hidden
    Size CancelButton;   // ignored without a cancel button
    int TopHeight = 0;   // "top.bmp"
    int LowHeight = 0;   // "low.bmp"
    int LeftWidth = 0;   // "left.bmp"
    int RightWidth = 0;  // "right.bmp"
    Size Screen;         // the work area; empty: no limit beyond the dialog's own
};

// Where everything of one dialog goes. The text is drawn by the frame (centred as its message
// text), so the client size is chosen to put its block between the title and the buttons.
struct MessageDialogLayout {
    Size Client;
    Rect FirstButton;
    Rect SecondButton;
    Rect CancelButton;  // left of the second
    std::string Text;   // the message as shown: its own line breaks kept, a CR where it wraps
    friend bool operator==(const MessageDialogLayout&, const MessageDialogLayout&) = default;
};

// The lines of text (line breaks kept) wrapped at blanks to at most maxWidth; a word wider than
// that is broken between characters. A line break's own line stays even when empty.
std::vector<std::string> WrapMessageText(const std::string& text, int maxWidth,
                                         const std::function<int(std::string_view)>& textWidth);

// The dialog's form: its layout and what one Ask call shows.
class MessageDialogForm {
  public:
    static constexpr const char* kCaption = TrNoop(" Warning ");
    static constexpr const char* kDefaultSecondCaption = TrNoop("Cancel");
    // The smallest dialog, and where its buttons sit: a message of a few short lines keeps it.
    static constexpr Size kClientSize{373, 142};
    static constexpr Rect kFirstButtonRect{280, 96, 280 + 75, 96 + 25};
    static constexpr Rect kSecondButtonRect{184, 96, 184 + 75, 96 + 25};
    // The widest and tallest it grows to fit a message (less when the screen is smaller).
    static constexpr Size kMaxClientSize{560, 420};

    MessageDialogForm(const std::string& text, const std::string& first, const std::string& second);
    explicit MessageDialogForm(const Question& question);

    const std::string& MessageText() const { return messageText_; }
    const std::string& FirstCaption() const { return captions_.First; }
    const std::string& SecondCaption() const { return captions_.Second; }
    const std::string& CancelCaption() const { return cancelCaption_; }
    bool SecondVisible() const { return !captions_.Second.empty(); }
    bool CancelVisible() const { return !cancelCaption_.empty(); }
    // The answers of Enter (with no button focused) and of Escape or closing the dialog.
    int EnterResult() const { return enterGives_; }
    int EscapeResult() const { return CancelVisible() ? kCancelled : kSecondButton; }

    // The size that shows the whole message, wrapped, between the title and the buttons, and
    // buttons wide enough for their glyph and caption. A message too long for the largest dialog
    // ends in "…" on its last line that fits.
    MessageDialogLayout Layout(const MessageDialogMeasures& measures) const;

    // The dialog's modal result for a way of closing it.
    static int FirstButtonResult() { return kFirstButton; }
    static int SecondButtonResult() { return kSecondButton; }

  private:
    std::string messageText_;
    MessageDialogCaptions captions_;
    std::string cancelCaption_;  // empty: no cancel button
    int enterGives_ = kFirstButton;
};

}  // namespace agendix
