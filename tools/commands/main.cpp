// The zebavi program: inspects, extracts, makes and retimes AVI files with the
// command its first argument names (the table in command_table.cpp).
// Errors go to stderr as "zebavi: MESSAGE" with exit status 1 (2 for a
// command line that cannot be used). `zebavi --version` prints "zebavi "
// and the library's version (ZEBAVI40_VERSION_STRING).
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <zebavi40.h>

#include "commands/command_table.h"
#include "support/tool_error.h"
#include "support/tool_system.h"

namespace {

void PrintOverview(std::FILE* out) {
    std::fputs("usage: zebavi COMMAND [options] ARGS\n\ncommands:\n", out);
    for (const zebavi::tool::Command* command : zebavi::tool::Commands())
        std::fprintf(out, "  %-8s %s\n", command->name, command->summary);
    std::fputs("\n'zebavi COMMAND --help' shows a command's arguments; 'zebavi --version' the "
               "version.\n",
               out);
}

bool IsHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

} // namespace

int main(int argc, char** argv) {
    zebavi::tool::UseBinaryStandardStreams();
    if (argc < 2) {
        PrintOverview(stderr);
        return 2;
    }
    const std::string name = argv[1];
    if (IsHelp(name) || name == "help") {
        PrintOverview(stdout);
        return 0;
    }
    if (name == "--version") {
        std::puts("zebavi " ZEBAVI40_VERSION_STRING);
        return 0;
    }
    const zebavi::tool::Command* command = nullptr;
    for (const zebavi::tool::Command* candidate : zebavi::tool::Commands())
        if (name == candidate->name) command = candidate;
    if (command == nullptr) {
        std::fprintf(stderr, "zebavi: unknown command '%s' (see 'zebavi --help')\n", name.c_str());
        return 2;
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& arg : args) {
        if (arg == "--") break;
        if (IsHelp(arg)) {
            std::printf("usage: zebavi %s %s\n%s\n", command->name, command->usage,
                        command->summary);
            return 0;
        }
    }
    try {
        return command->run(args);
    } catch (const zebavi::tool::UsageError& error) {
        std::fprintf(stderr, "zebavi: %s: %s (usage: zebavi %s %s)\n", command->name, error.what(),
                     command->name, command->usage);
        return 2;
    } catch (const zebavi::tool::ToolError& error) {
        std::fprintf(stderr, "zebavi: %s\n", error.what());
    } catch (const std::bad_alloc&) {
        std::fputs("zebavi: out of memory\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zebavi: %s\n", error.what());
    }
    return 1;
}
