// This test program links the web module's code: its page views are made without loading the
// module (the built program's own loading is run by the tests that start it).
#include "gui/app/PageViewLoader.h"

namespace {

const bool linked = (agendix::UsePageViewMaker(&agendix_make_page_view), true);

}  // namespace
