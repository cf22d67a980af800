// The commands of the zebavi tool. A command is one cmd_NAME.cpp file with
// its run function and its entry below (name, usage, summary and options,
// written there once), and one line in the table in command_table.cpp.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "support/arguments.h"

namespace zebavi::tool {

// The options main adds to a command's own, as its `common` says.
enum CommonOptions : unsigned {
    kNoCommonOptions = 0,
    kQuietOption = 1,       // -q, --quiet: nothing printed but errors and warnings
    kNoOverwriteOption = 2, // -n, --no-overwrite: an output that exists is refused
};

struct Command {
    const char* name;
    const char* usage;   // the arguments, after "zebavi NAME"
    const char* summary; // one line for "zebavi --help"
    std::span<const OptionSpec> options;
    std::size_t minPositional;
    std::size_t maxPositional;
    unsigned common; // CommonOptions
    // Runs the command on its parsed arguments; returns the exit status, or
    // throws ToolError / UsageError.
    int (*run)(const Arguments& args);
};

extern const Command kInfoCommand;
extern const Command kFramesCommand;
extern const Command kAudioCommand;
extern const Command kSheetCommand;
extern const Command kMakeCommand;
extern const Command kRetimeCommand;
extern const Command kCropCommand;
extern const Command kDemoCommand;
extern const Command kRepairCommand;

// The commands in the order "zebavi --help" lists them.
[[nodiscard]] std::span<const Command* const> Commands() noexcept;

// The command of that name, or null.
[[nodiscard]] const Command* FindCommand(const std::string& name) noexcept;

// Every option the command takes: its own, then the common ones it has,
// then -h/--help.
[[nodiscard]] std::vector<OptionSpec> AllOptions(const Command& command);

} // namespace zebavi::tool
