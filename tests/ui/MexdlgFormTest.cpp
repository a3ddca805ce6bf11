/*
 * Checks how the message dialog form normalises its two button captions and when it shows a second
 * button. Each caption keeps an accelerator mark, gets an upper-case first letter from a to z and
 * lower-case letters after it; empty captions fall back to Ok. A lone second caption moves into
 * the first place, so a second button shows only when both captions are given.
 */
#include "ui/mxdlgForm.h"

#include <gtest/gtest.h>

namespace agendix {
namespace {

TEST(MexdlgForm, CaptionsNormalised) {
    struct Case {
        const char* first;
        const char* second;
        MexdlgCaptions shown;
    } cases[] = {
        {"Sì", "No", {"Sì", "No"}},
        {"YES", "no", {"Yes", "No"}},
        {"ok", "ANNULLA", {"Ok", "Annulla"}},
        {"&annulla", "", {"&Annulla", ""}},  // the accelerator mark stays
        {"&OK", "&no", {"&Ok", "&No"}},
        {"&", "", {"&", ""}},
        {"", "", {"Ok", ""}},
        {"", "ANNULLA", {"Annulla", ""}},  // a lone second caption becomes the only button
        {"ÈCCO", "", {"Ècco", ""}},        // only the letters a to z change case
        {"1 giorno", "", {"1 giorno", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormaliseMexCaptions(c.first, c.second), c.shown) << c.first << " / " << c.second;
}

TEST(MexdlgForm, SecondButtonShowsOnlyWithASecondCaption) {
    const MexdlgForm question("Sei sicuro di voler cancellare le note?", "Sì", "No");
    EXPECT_EQ(question.FirstCaption(), "Sì");
    EXPECT_EQ(question.SecondCaption(), "No");
    EXPECT_TRUE(question.SecondVisible());
    EXPECT_EQ(question.MessageText(), "Sei sicuro di voler cancellare le note?");

    const MexdlgForm warning("Il comando eseguito è errato\r solo più tardi", "", "");
    EXPECT_EQ(warning.FirstCaption(), "Ok");
    EXPECT_FALSE(warning.SecondVisible());

    // The lone second caption becomes the first button's caption, normalised, so no second button
    // is left to show.
    const MexdlgForm onlySecond("Testo", "", "chiudi");
    EXPECT_EQ(onlySecond.FirstCaption(), "Chiudi");
    EXPECT_FALSE(onlySecond.SecondVisible());
}

}  // namespace
}  // namespace agendix
