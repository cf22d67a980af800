// What the command line of this run asks of every part of the tool: the
// common options that main reads (-q, -n), and where the run's data goes.
#pragma once

namespace zebavi::tool {

struct RunSettings {
    bool quiet = false;             // -q: no report lines, no progress line
    bool noOverwrite = false;       // -n: an output that exists is refused
    bool stdoutCarriesData = false; // an output of "-": reports go to stderr
};

// The one settings record of the process.
[[nodiscard]] RunSettings& Settings() noexcept;

} // namespace zebavi::tool
