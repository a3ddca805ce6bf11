#pragma once
// The kit's commands. Each takes the arguments after its own name and returns the exit status:
// 0 done, 1 a file damaged or missing (or a template error), 2 a usage error.
#include <string>
#include <vector>

namespace agendix::agx {

using Args = std::vector<std::string>;

// Archive commands (ArchiveCommands.cpp).
int RunPack(const Args& args);
int RunAdd(const Args& args);
int RunDelete(const Args& args);
int RunList(const Args& args);
int RunExtract(const Args& args);
int RunTest(const Args& args);
int RunCompact(const Args& args);

// Skin commands (SkinCommands.cpp).
int RunInfo(const Args& args);
int RunRender(const Args& args);

// Interchange commands (InterchangeCommands.cpp).
int RunImport(const Args& args);
int RunExport(const Args& args);
// Sync commands (SyncCommands.cpp).
int RunAccount(const Args& args);
int RunSync(const Args& args);
// The trash (TrashCommands.cpp).
int RunTrash(const Args& args);

// One clear line on standard error; returns status for `return Fail(2, "...")`.
int Fail(int status, const std::string& message);

}  // namespace agendix::agx
