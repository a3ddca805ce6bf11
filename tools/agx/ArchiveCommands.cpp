#include "Commands.h"

namespace agendix::agx {

int RunPack(const Args&) { return Fail(2, "pack: not built yet"); }
int RunAdd(const Args&) { return Fail(2, "add: not built yet"); }
int RunDelete(const Args&) { return Fail(2, "delete: not built yet"); }
int RunList(const Args&) { return Fail(2, "list: not built yet"); }
int RunExtract(const Args&) { return Fail(2, "extract: not built yet"); }
int RunTest(const Args&) { return Fail(2, "test: not built yet"); }
int RunCompact(const Args&) { return Fail(2, "compact: not built yet"); }

}  // namespace agendix::agx
