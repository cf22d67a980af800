// The repair command; its usage and summary are in kRepairCommand at the end.
//
// Makes a file whose writing stopped before it was closed (a host that died,
// a disk that filled up), or whose sizes no longer say where its chunks end,
// into one that opens: settles the sizes of the form and of its lists at the
// end of their last whole chunk, drops a chunk cut short, and adds the idx1
// index (movies/repair.h). The result replaces the file, or goes to -o OUT,
// only once the library opens it. Prints what it changed.
#include <cstdio>

#include "commands/command_table.h"
#include "movies/repair_file.h"
#include "support/arguments.h"

namespace zebavi::tool {
namespace {

int RunRepair(const std::vector<std::string>& args) {
    // -o is the short form of --output.
    std::vector<std::string> spelled = args;
    for (std::string& arg : spelled)
        if (arg == "-o") arg = "--output";
    const Arguments a(spelled, {{"output", true}}, 1, 1);
    const std::string& path = a.Positional()[0];
    const std::string out = a.Value("output", path);
    const RepairPlan plan = RepairFile(path, out);
    for (const std::string& change : plan.changes)
        std::printf("%s: %s\n", path.c_str(), change.c_str());
    if (plan.changes.empty()) std::printf("%s: nothing to repair\n", path.c_str());
    if (out != path) std::printf("%s: written to %s\n", path.c_str(), out.c_str());
    return 0;
}

} // namespace

constinit const Command kRepairCommand{
    "repair", "FILE [-o OUT]", "make a file whose writing stopped before it was closed open again",
    RunRepair};

} // namespace zebavi::tool
