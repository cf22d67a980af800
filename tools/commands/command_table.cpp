/*
 * Joins the command entries into one constant table, which is listed in order or searched by name,
 * and builds a command's full option list from its own options and the common ones its bits
 * select.
 */
#include "commands/command_table.h"

namespace zebavi::tool {
namespace {

constexpr const Command* kCommands[] = {
    &kInfoCommand,   &kFramesCommand, &kAudioCommand, &kSheetCommand,  &kMakeCommand,
    &kRetimeCommand, &kCropCommand,   &kDemoCommand,  &kRepairCommand,
};

constexpr OptionSpec kQuiet{"quiet", 'q', nullptr, nullptr,
                            "print nothing but errors and warnings"};
constexpr OptionSpec kNoOverwrite{"no-overwrite", 'n', nullptr, "an existing output is replaced",
                                  "refuse an output that exists"};
constexpr OptionSpec kHelp{"help", 'h', nullptr, nullptr, "show this help and exit"};

} // namespace

std::span<const Command* const> Commands() noexcept {
    return kCommands;
}

const Command* FindCommand(const std::string& name) noexcept {
    for (const Command* command : kCommands)
        if (name == command->name) return command;
    return nullptr;
}

std::vector<OptionSpec> AllOptions(const Command& command) {
    std::vector<OptionSpec> all(command.options.begin(), command.options.end());
    // The common options are bits: the sheet command has 1 | 2 = 3, so its four options are
    // followed by no-overwrite, quiet and help, seven in all.
    if (command.common & kNoOverwriteOption) all.push_back(kNoOverwrite);
    if (command.common & kQuietOption) all.push_back(kQuiet);
    all.push_back(kHelp);
    return all;
}

} // namespace zebavi::tool
