#pragma once
// The colours the skinned frame draws its texts in: a skin may choose them (keys 010 to 014 of
// its "_skin.ini"), so that a dark frame gets light texts. Unset, they are the frame's own.
#include <string>

#include "core/ui/Geometry.h"

namespace agendix {

struct FrameColours {
    Rgb CaptionActive{34, 34, 34};       // 010, CaptioncolorA
    Rgb CaptionInactive{136, 136, 136};  // 011, CaptioncolorD
    Rgb CaptionBlink{255, 0, 0};         // 012, CaptioncolorB
    Rgb Status{0, 0, 0};                 // 013, the status bar text
    Rgb Message{0, 0, 0};                // 014, the message text in the window body
    friend bool operator==(const FrameColours&, const FrameColours&) = default;
};

// "#rrggbb" (hex digits of either case) as a colour; false, leaving colour alone, otherwise.
bool ParseFrameColour(const std::string& text, Rgb& colour);

// The colours of the skin whose frame bitmaps are in folder, as its activation found them; every
// window whose skin path is that folder draws with them. A folder no skin was activated in has
// the defaults.
void SetSkinFrameColours(const std::string& folder, const FrameColours& colours);
FrameColours SkinFrameColours(const std::string& folder);

}  // namespace agendix
