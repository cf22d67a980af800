// The commands of the zebavi tool. A command is one cmd_NAME.cpp file with
// its run function and its entry below (name, usage and summary, written
// there once), and one line in the table in command_table.cpp.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace zebavi::tool {

struct Command {
    const char* name;
    const char* usage;   // the arguments, after "zebavi NAME"
    const char* summary; // one line for "zebavi --help"
    // Runs the command on its arguments (after the name); returns the exit
    // status, or throws ToolError / UsageError.
    int (*run)(const std::vector<std::string>& args);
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

} // namespace zebavi::tool
