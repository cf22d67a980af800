// The README's tour of the tool runs as written, top to bottom, in an empty
// folder: each command on files an earlier one made, each with status 0.
// Only the commands are read from the README (its indented block after "A
// tour of the tool", comments and continuation lines left out), so the
// test holds for whatever commands the tour shows.
#include <gtest/gtest.h>

#include <sstream>

#include "support/external_tools.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace zebavi::test {
namespace {

std::vector<std::string> TourCommands() {
    const Bytes readme = ReadFile(std::string(ZEBAVI_SOURCE_DIR) + "/README.md");
    std::istringstream in(std::string(readme.data.begin(), readme.data.end()));
    std::vector<std::string> commands;
    std::string line;
    bool inTour = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            if (inTour) break;
            inTour = line == "## A tour of the tool";
            continue;
        }
        if (!inTour) continue;
        if (line.rfind("    ", 0) != 0) {
            if (!commands.empty() && !line.empty()) break; // the block ended
            continue;
        }
        std::string command = line.substr(4);
        if (const std::size_t comment = command.find(" # "); comment != std::string::npos)
            command.resize(comment);
        while (!command.empty() && command.back() == ' ')
            command.pop_back();
        if (command.empty() || command[0] == ' ' || command[0] == '#') continue;
        commands.push_back(command);
    }
    return commands;
}

TEST(ReadmeTour, RunsAsWrittenTopToBottom) {
    const std::vector<std::string> commands = TourCommands();
    ASSERT_GE(commands.size(), 10u);
    EXPECT_EQ(commands.front().rfind("zebavi demo", 0), 0u) << "the tour makes its own files";
    TempDir dir;
    for (const std::string& command : commands) {
        const std::string shell = "cd " + Quote(dir.path()) +
                                  " && PATH=" + Quote(std::string(ZEBAVI_BINARY_DIR) + "/tools") +
                                  ":\"$PATH\" bash -o pipefail -c " + Quote(command) +
                                  " >/dev/null 2>" + Quote(dir.File(".err"));
        const int status = std::system(shell.c_str());
        const Bytes err = ReadFile(dir.File(".err"));
        EXPECT_EQ(status, 0) << command << "\n" << std::string(err.data.begin(), err.data.end());
    }
}

} // namespace
} // namespace zebavi::test
