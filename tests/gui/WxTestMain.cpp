// The main of the GUI test programs: the toolkit is started once, with an event loop that the
// tests pump (WxTestSupport.h), and shut down after the last test. The texts are Italian
// (support/TestMessages.h).
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <cstdio>

#include "support/TestMessages.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    agendix::test::UseItalianMessages();
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the toolkit (no display?)\n");
        return 1;
    }
    // The toolkit's start takes the whole locale from the environment again.
    agendix::test::UseItalianMessages();
    int result = 1;
    if (wxTheApp->CallOnInit()) {
        wxEventLoop loop;
        wxEventLoopActivator active(&loop);
        result = RUN_ALL_TESTS();
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    return result;
}
