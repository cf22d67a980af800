// The info command; its usage and summary are in kInfoCommand at the end.
//
// Prints the report of info_report.h on one file, as text or as JSON.
#include <cstdio>

#include "commands/command_table.h"
#include "commands/info_report.h"
#include "support/arguments.h"

namespace zebavi::tool {
namespace {

int RunInfo(const std::vector<std::string>& args) {
    const Arguments a(args, {{"json", false}}, 1, 1);
    PrintInfo(a.Positional()[0], a.Has("json"), stdout);
    return 0;
}

} // namespace

constinit const Command kInfoCommand{
    "info", "FILE [--json]", "show the headers, formats, chunks and display chunks of an AVI file",
    RunInfo};

} // namespace zebavi::tool
