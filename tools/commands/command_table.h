// The commands of the zebavi tool. A command is one cmd_NAME.cpp file with
// its run function, and one line in the table in command_table.cpp.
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

[[nodiscard]] std::span<const Command> Commands() noexcept;

} // namespace zebavi::tool
