/*
 * Holds the addresses of the command entries in one constant array and returns a span over it,
 * valid throughout the run.
 */
#include "commands/command_table.h"

namespace zebavi::tool {
namespace {

constexpr const Command* kCommands[] = {
    &kInfoCommand,   &kFramesCommand, &kAudioCommand, &kSheetCommand,  &kMakeCommand,
    &kRetimeCommand, &kCropCommand,   &kDemoCommand,  &kRepairCommand,
};

} // namespace

std::span<const Command* const> Commands() noexcept {
    return kCommands;
}

} // namespace zebavi::tool
