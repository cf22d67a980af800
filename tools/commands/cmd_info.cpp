// zebavi info FILE [--json]
#include <cstdio>

#include "commands/info_report.h"
#include "support/arguments.h"

namespace zebavi::tool {

int RunInfo(const std::vector<std::string>& args) {
    const Arguments a(args, {{"json", false}}, 1, 1);
    PrintInfo(a.Positional()[0], a.Has("json"), stdout);
    return 0;
}

} // namespace zebavi::tool
