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
#include "support/report.h"

namespace zebavi::tool {
namespace {

int RunRepair(const Arguments& a) {
    const std::string& path = a.Positional()[0];
    const std::string out = a.Value("output", path);
    const RepairPlan plan = RepairFile(path, out);
    for (const std::string& change : plan.changes)
        Report("%s: %s\n", path.c_str(), change.c_str());
    if (plan.changes.empty()) Report("%s: nothing to repair\n", path.c_str());
    if (out != path) Report("%s: written to %s\n", path.c_str(), out.c_str());
    return 0;
}

} // namespace

constexpr OptionSpec kRepairOptions[] = {
    {"output", 'o', "OUT", "FILE itself, in place", "write the repaired file to OUT"},
};

constinit const Command kRepairCommand{
    "repair",
    "FILE [-o OUT]",
    "make a file whose writing stopped before it was closed open again",
    kRepairOptions,
    1,
    1,
    kQuietOption | kNoOverwriteOption,
    RunRepair};

} // namespace zebavi::tool
