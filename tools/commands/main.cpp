// The zebavi program: inspects, extracts, makes and retimes AVI files with the
// command its first argument names (the table in command_table.cpp).
//
// Exit status: 0 when the command did what it was asked, 1 when it failed
// (the message "zebavi: MESSAGE" on stderr says why), 2 for a command line
// that cannot be used. `zebavi --version` prints "zebavi " and the library's
// version (ZEBAVI40_VERSION_STRING); `zebavi --help` the commands, `zebavi
// help COMMAND` or `zebavi COMMAND --help` a command's options with their
// defaults, the text the man page is made from.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <zebavi40.h>

#include "commands/command_table.h"
#include "support/run_settings.h"
#include "support/temporary_files.h"
#include "support/tool_error.h"
#include "support/tool_system.h"

namespace {

using zebavi::tool::Command;

constexpr const char* kExitStatus =
    "exit status:\n"
    "  0  the command did what it was asked\n"
    "  1  it failed; the message on stderr says why, and no output is left half-written\n"
    "  2  the command line cannot be used (an unknown command or option, missing arguments)\n";

void PrintOverview(std::FILE* out) {
    std::fputs("usage: zebavi COMMAND [options] ARGS\n"
               "  or:  zebavi help COMMAND\n"
               "  or:  zebavi --version\n"
               "Inspect, extract, make and mend AVI files.\n\ncommands:\n",
               out);
    for (const Command* command : zebavi::tool::Commands())
        std::fprintf(out, "  %-8s %s\n", command->name, command->summary);
    std::fputs(
        "\n'zebavi help COMMAND' (or 'zebavi COMMAND --help') shows a command's arguments "
        "and options, each with its default; 'zebavi --version' the version.\n"
        "An input FILE of '-' is standard input (info, frames, audio, sheet); an output of '-' "
        "is standard output (audio, sheet, crop).\n\n",
        out);
    std::fputs(kExitStatus, out);
}

void PrintCommandHelp(const Command& command, std::FILE* out) {
    std::fprintf(out, "usage: zebavi %s %s\n%s\n\noptions:\n", command.name, command.usage,
                 command.summary);
    for (const zebavi::tool::OptionSpec& option : zebavi::tool::AllOptions(command)) {
        std::string spelled = option.shortName != 0 ? std::string("-") + option.shortName + ", "
                                                    : std::string("    ");
        spelled += std::string("--") + option.name;
        if (option.TakesValue()) spelled += std::string(" ") + option.valueName;
        std::string help = option.help;
        if (option.fallback != nullptr) help += std::string(" (default: ") + option.fallback + ")";
        std::fprintf(out, "  %-22s %s\n", spelled.c_str(), help.c_str());
    }
    std::fputs("\n", out);
    std::fputs(kExitStatus, out);
}

bool IsHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

int RunCommand(const Command& command, const std::vector<std::string>& args) {
    using namespace zebavi::tool;
    try {
        const Arguments parsed(args, AllOptions(command), command.minPositional,
                               command.maxPositional);
        Settings().quiet = parsed.Has("quiet");
        Settings().noOverwrite = parsed.Has("no-overwrite");
        return command.run(parsed);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "zebavi: %s: %s (usage: zebavi %s %s)\n", command.name, error.what(),
                     command.name, command.usage);
        return 2;
    } catch (const ToolError& error) {
        std::fprintf(stderr, "zebavi: %s\n", error.what());
    } catch (const std::bad_alloc&) {
        std::fputs("zebavi: out of memory\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zebavi: %s\n", error.what());
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    zebavi::tool::UseBinaryStandardStreams();
    // From here on an interrupt removes the temporary files before the
    // program ends as the signal ends it.
    zebavi::tool::RemoveTemporaryFilesOnInterrupt();
    if (argc < 2) {
        PrintOverview(stderr);
        return 2;
    }
    const std::string name = argv[1];
    if (IsHelp(name) || (name == "help" && argc == 2)) {
        PrintOverview(stdout);
        return 0;
    }
    if (name == "--version") {
        std::puts("zebavi " ZEBAVI40_VERSION_STRING);
        return 0;
    }
    if (name == "help") {
        const Command* command = zebavi::tool::FindCommand(argv[2]);
        if (command == nullptr || argc > 3) {
            std::fprintf(stderr, "zebavi: help: no command '%s' (see 'zebavi --help')\n",
                         argc > 3 ? argv[3] : argv[2]);
            return 2;
        }
        PrintCommandHelp(*command, stdout);
        return 0;
    }
    const Command* command = zebavi::tool::FindCommand(name);
    if (command == nullptr) {
        std::fprintf(stderr, "zebavi: unknown command '%s' (see 'zebavi --help')\n", name.c_str());
        return 2;
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& arg : args) {
        if (arg == "--") break;
        if (IsHelp(arg)) {
            PrintCommandHelp(*command, stdout);
            return 0;
        }
    }
    const int status = RunCommand(*command, args);
    // What reached stdout must be written out: a full disk or a closed pipe
    // turns success into failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "zebavi: standard output: %s\n", std::strerror(errno));
        return status == 0 ? 1 : status;
    }
    return status;
}
