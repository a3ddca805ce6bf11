#include "gui/ui/TitleAnimation.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/module.h>

#include "gui/ui/TitleAnimation.xpm"

namespace agendix {

namespace {

wxImageList* programAnimations = nullptr;

// Frees the list while the toolkit is still up.
class TitleAnimation final : public wxModule {
  public:
    bool OnInit() override { return true; }
    void OnExit() override {
        delete programAnimations;
        programAnimations = nullptr;
    }

  private:
    wxDECLARE_DYNAMIC_CLASS(TitleAnimation);
};

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(TitleAnimation, wxModule);

wxImageList* ProgramAnimations() {
    if (programAnimations) return programAnimations;
    // Cut as images: the toolkit's sub-bitmap copy of a masked bitmap reads past its mask.
    const wxImage strip(title_animation_xpm);
    auto list = new wxImageList(kAnimationFrameSize, kAnimationFrameSize, true);
    if (strip.IsOk())
        for (int x = 0; x + kAnimationFrameSize <= strip.GetWidth(); x += kAnimationFrameSize)
            list->Add(wxBitmap(
                strip.GetSubImage(wxRect(x, 0, kAnimationFrameSize, kAnimationFrameSize))));
    programAnimations = list;
    return programAnimations;
}

}  // namespace agendix
