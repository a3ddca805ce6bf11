#pragma once
#include <wx/imaglist.h>

namespace agendix {

// The program's animated icon: 15 x 15 frames, compiled in. One list for the whole
// program, made on first use and freed when the toolkit shuts down (never delete it).
wxImageList* ProgramAnimations();

inline constexpr int kAnimationFrameSize = 15;

}  // namespace agendix
