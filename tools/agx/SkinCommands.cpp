#include "Commands.h"

namespace agendix::agx {

int RunInfo(const Args&) { return Fail(2, "info: not built yet"); }
int RunRender(const Args&) { return Fail(2, "render: not built yet"); }

}  // namespace agendix::agx
