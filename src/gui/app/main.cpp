// Placeholder entry until the windows land: resolves the program folder and exits.
#include <cstdio>

#include "platform/AppDir.h"

int main(int argc, char** argv) {
    (void)argc;
    const std::string dir = agendix::ResolveAppDir(argv[0]);
    std::printf("Agendix program folder: %s\n", dir.c_str());
    return 0;
}
