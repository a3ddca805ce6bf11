/*
 * Prepares the dialog's button captions. NormaliseMexCaptions reorders and defaults them,
 * NormaliseButtonCaption sets their case, and the constructor stores the message with the result.
 */
#include "ui/mxdlgForm.h"
#include "platform/AsciiCase.h"

namespace agendix {

namespace {}  // namespace

std::string NormaliseButtonCaption(const std::string& caption) {
    std::string text = caption;
    for (char& c : text) c = LowerAscii(c);
    // "&CANCEL" gives "&Cancel".
    if (text.size() > 1 && text[0] == '&')
        text[1] = UpperAscii(text[1]);
    else if (!text.empty())
        text[0] = UpperAscii(text[0]);
    return text;
}

MexdlgCaptions NormaliseMexCaptions(const std::string& first, const std::string& second) {
    MexdlgCaptions captions{first, second};
    if (captions.First.empty() && !captions.Second.empty()) {
        captions.First = captions.Second;
        captions.Second.clear();
    }
    // An empty second caption stays empty through normalisation, so the second button stays
    // hidden.
    if (captions.First.empty()) captions.First = "Ok";
    captions.First = NormaliseButtonCaption(captions.First);
    captions.Second = NormaliseButtonCaption(captions.Second);
    return captions;
}

MexdlgForm::MexdlgForm(const std::string& text, const std::string& first, const std::string& second)
    : messageText_(text), captions_(NormaliseMexCaptions(first, second)) {}

}  // namespace agendix
