// The program's entry; everything else is in App.cpp and Program.cpp, which the GUI tests share.
#include "gui/app/App.h"

int main(int argc, char** argv) {
    return agendix::RunAgendix(argc, argv);
}
