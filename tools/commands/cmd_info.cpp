// The info command; its usage and summary are in kInfoCommand at the end.
//
// Prints the report of info_report.h on one file, as text or as JSON.
#include <cstdio>

#include "commands/command_table.h"
#include "commands/info_report.h"
#include "support/arguments.h"

namespace zebavi::tool {
namespace {

int RunInfo(const Arguments& a) {
    PrintInfo(a.Positional()[0], a.Has("json"), stdout);
    return 0;
}

constexpr OptionSpec kInfoOptions[] = {
    {"json", 0, nullptr, "text", "print the report as JSON"},
};

} // namespace

constinit const Command kInfoCommand{
    "info",
    "FILE [--json]",
    "show the headers, formats, chunks and display chunks of an AVI file",
    kInfoOptions,
    1,
    1,
    kNoCommonOptions,
    RunInfo};

} // namespace zebavi::tool
