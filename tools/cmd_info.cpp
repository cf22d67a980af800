// zebavi info FILE [--json]
#include <cstdio>

#include "arguments.h"
#include "info_report.h"

namespace zebavi {

int RunInfo(const std::vector<std::string>& args) {
    const Arguments a(args, {{"json", false}}, 1, 1);
    PrintInfo(a.Positional()[0], a.Has("json"), stdout);
    return 0;
}

} // namespace zebavi
