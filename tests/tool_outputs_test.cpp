// Where the zebavi tool writes, and what it leaves: a table of destination
// kinds (new, regular, read-only, symbolic link, dangling link, FIFO,
// /dev/null, folder, "-") against the commands that write, with -n; and
// each interrupt (INT, TERM, HUP) sent in the middle of a make of a large
// file, or while info copies standard input, leaves no temporary file and
// ends the program by that signal.
#include <atomic>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/external_tools.h"
#include "support/media_files.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace zebavi::test {
namespace {

std::string Zebavi() {
    return std::string(ZEBAVI_BINARY_DIR) + "/tools/zebavi";
}

// Names in the folder, hidden temporary files included.
std::vector<std::string> Hidden(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.' || name.rfind("zebavi-stdin-", 0) == 0) names.push_back(name);
    }
    return names;
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// "-" as the input of each command that reads a movie: what it writes is
// what it writes from the file itself (the sheet's header line names
// standard input instead of the file, so its size is compared).
TEST(ToolInputs, StandardInputIsReadAsTheFileItself) {
    TempDir dir;
    const std::string demo = dir.File("demo.avi");
    ASSERT_EQ(RunZebavi({"demo", "-q", demo}).status, 0);
    struct Case {
        std::vector<std::string> args; // the input goes after the command
        std::string output;            // a file, or "" for standard output
    };
    const Case cases[] = {
        {{"info", "--json"}, ""},
        {{"audio", "-"}, ""},
        {{"frames", dir.File("frames/%03d.png"), "--count", "3"}, "frames/001.png"},
        {{"sheet", dir.File("sheet.bmp")}, "sheet.bmp"},
    };
    for (const Case& c : cases) {
        auto run = [&](const std::string& input, const std::string& stdinFile) {
            std::vector<std::string> args = c.args;
            args.insert(args.begin() + 1, input);
            const ToolRun r = RunZebavi(args, stdinFile);
            EXPECT_EQ(r.status, 0) << c.args[0] << " " << input << ": " << r.err;
            return c.output.empty() ? Bytes::Text(r.out) : ReadFile(dir.File(c.output));
        };
        const Bytes fromFile = run(demo, "/dev/null");
        const Bytes fromInput = run("-", demo);
        ASSERT_FALSE(fromFile.data.empty()) << c.args[0];
        if (c.args[0] == "sheet") {
            EXPECT_EQ(fromInput.size(), fromFile.size());
        } else if (c.args[0] == "info") {
            // The report names its input: "-" for standard input.
            std::string expected(fromFile.data.begin(), fromFile.data.end());
            for (std::size_t at; (at = expected.find(demo)) != std::string::npos;)
                expected.replace(at, demo.size(), "-");
            EXPECT_EQ(std::string(fromInput.data.begin(), fromInput.data.end()), expected);
        } else {
            EXPECT_EQ(fromInput.data, fromFile.data) << c.args[0];
        }
    }
}

TEST(ToolOutputs, EachKindOfDestinationIsWrittenOrRefusedAsItShould) {
    TempDir dir;
    ASSERT_EQ(RunZebavi({"demo", "-q", dir.File("demo.avi")}).status, 0);
    WriteBmp8(dir.File("a.bmp"), 4, 2, {0xFFFFFF, 0}, std::vector<std::uint8_t>(8, 1));
    const Bytes old = Bytes::Text("old bytes");
    enum Kind { kNew, kRegular, kReadOnly, kLink, kDangling, kFifo, kNull, kFolder, kDash };
    struct Command {
        const char* name;
        std::vector<std::string> args; // the output goes last
        bool streams;                  // may write a FIFO, /dev/null and "-"
    };
    const Command commands[] = {
        {"audio", {"audio", dir.File("demo.avi")}, true},
        {"sheet", {"sheet", dir.File("demo.avi")}, true},
        {"crop", {"crop", dir.File("a.bmp")}, true},
        {"make", {"make", "--", dir.File("a.bmp")}, false},
        {"repair", {"repair", dir.File("demo.avi"), "-o"}, false},
    };
    for (const Command& command : commands) {
        for (const Kind kind :
             {kNew, kRegular, kReadOnly, kLink, kDangling, kFifo, kNull, kFolder, kDash}) {
            for (const bool noOverwrite : {false, true}) {
                const std::string what = std::string(command.name) + ", kind " +
                                         std::to_string(kind) + (noOverwrite ? ", -n" : "");
                const std::string out = dir.File("out"), target = dir.File("target");
                std::filesystem::remove_all(out);
                std::filesystem::remove_all(target);
                std::string name = out;
                if (kind == kRegular || kind == kReadOnly) WriteFile(out, old);
                if (kind == kReadOnly) chmod(out.c_str(), 0444);
                if (kind == kRegular) chmod(out.c_str(), 0640);
                if (kind == kLink || kind == kDangling) {
                    if (kind == kLink) {
                        WriteFile(target, old);
                    }
                    std::filesystem::create_symlink(target, out);
                }
                if (kind == kFifo) {
                    ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
                }
                if (kind == kNull) name = "/dev/null";
                if (kind == kFolder) std::filesystem::create_directory(out);
                if (kind == kDash) name = "-";
                std::vector<std::string> args = command.args;
                if (std::string(command.name) == "make") {
                    args.insert(args.begin() + 1, name);
                } else {
                    args.push_back(name);
                }
                if (noOverwrite) args.insert(args.begin() + 1, "-n");
                // A reader of the FIFO, which a writer opening it waits for.
                std::thread reader;
                std::atomic<bool> read{false};
                if (kind == kFifo)
                    reader = std::thread([&out, &read] {
                        (void)ReadFile(out);
                        read = true;
                    });
                const ToolRun run = RunZebavi(args);
                if (kind == kFifo) {
                    // If nothing opened it, let the reader go: a writer's
                    // open succeeds once the reader is in its own open.
                    while (!read) {
                        const int fd = open(out.c_str(), O_WRONLY | O_NONBLOCK);
                        if (fd >= 0) close(fd);
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    reader.join();
                }
                const bool exists = kind != kNew && kind != kDash && kind != kDangling;
                const bool written =
                    !(noOverwrite && exists) && kind != kReadOnly && kind != kDangling &&
                    kind != kFolder &&
                    (command.streams || (kind != kFifo && kind != kNull && kind != kDash));
                EXPECT_EQ(run.status == 0, written) << what << ": " << run.err;
                if (!written) {
                    EXPECT_NE(run.err.find("zebavi: "), std::string::npos) << what;
                    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << what << ": " << run.err;
                }
                EXPECT_TRUE(Hidden(dir.path()).empty()) << what << ": a temporary file is left";
                if (kind == kDash) {
                    EXPECT_EQ(!run.out.empty(), written) << what;
                }
                if (kind == kRegular || kind == kReadOnly) {
                    const bool replaced = ReadFile(out).data != old.data;
                    EXPECT_EQ(replaced, written) << what;
                    EXPECT_EQ(ModeOf(out), kind == kRegular ? 0640u : 0444u) << what;
                }
                if (kind == kLink) {
                    EXPECT_TRUE(std::filesystem::is_symlink(out)) << what << ": the link stays";
                    EXPECT_EQ(ReadFile(target).data != old.data, written) << what;
                }
                if (kind == kDangling) {
                    EXPECT_FALSE(std::filesystem::exists(target)) << what;
                }
                if (kind == kFifo) {
                    EXPECT_TRUE(std::filesystem::is_fifo(out)) << what;
                }
                if (kind == kFolder) {
                    EXPECT_TRUE(std::filesystem::is_directory(out)) << what;
                }
            }
        }
    }
}

// The program, started with stdin from `input`, in the folder's
// environment (TMPDIR there).
pid_t Start(const std::vector<std::string>& args, const std::string& input,
            const std::string& tmp) {
    const pid_t child = fork();
    if (child == 0) {
        const int in = open(input.c_str(), O_RDONLY);
        const int null = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(null, 1);
        dup2(null, 2);
        setenv("TMPDIR", tmp.c_str(), 1);
        std::vector<char*> argv = {const_cast<char*>("zebavi")};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(Zebavi().c_str(), argv.data());
        _exit(127);
    }
    return child;
}

// True when the file, or a file in the folder of that name, holds at least
// `bytes`.
bool HoldsAtLeast(const std::string& path, std::uintmax_t bytes) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        for (const auto& entry : std::filesystem::directory_iterator(path, error))
            if (HoldsAtLeast(entry.path().string(), bytes)) return true;
        return false;
    }
    return std::filesystem::file_size(path, error) >= bytes && !error;
}

// Waits until a temporary file is in the folder (make's lies in a temporary
// folder of its own there) and holds at least `bytes`.
bool TemporaryFileGrows(const std::string& folder, std::uintmax_t bytes, pid_t child) {
    for (int i = 0; i < 20000; ++i) {
        for (const std::string& name : Hidden(folder))
            if (HoldsAtLeast(folder + "/" + name, bytes)) return true;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

TEST(ToolInterrupts, EachSignalMidMakeLeavesNothingAndEndsTheProgramAsItWould) {
    TempDir dir;
    // 640 x 480 x 24 bits: 3,000 frames would be 2.8 GB.
    WriteBmp24(dir.File("f.bmp"), 640, 480, std::vector<std::uint8_t>(640 * 480 * 3, 0x33));
    std::vector<std::string> args = {"make", dir.File("big.avi")};
    for (int i = 0; i < 3000; ++i)
        args.push_back(dir.File("f.bmp"));
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const pid_t child = Start(args, "/dev/null", dir.path());
        const bool growing = TemporaryFileGrows(dir.path(), 4 * 1024 * 1024, child);
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(growing) << "make ended before its temporary file grew";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << "signal " << signal << ": status " << status;
        EXPECT_TRUE(Hidden(dir.path()).empty()) << "signal " << signal;
        EXPECT_FALSE(std::filesystem::exists(dir.File("big.avi")));
    }
}

// info - copies standard input to a temporary file first: a FIFO that is
// never closed holds it there while each signal comes.
TEST(ToolInterrupts, EachSignalWhileStandardInputIsCopiedLeavesNothing) {
    TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const pid_t child = Start({"info", "-"}, fifo, dir.path());
        const int writer = open(fifo.c_str(), O_WRONLY); // waits for the child's open
        ASSERT_GE(writer, 0);
        ASSERT_EQ(write(writer, "RIFF", 4), 4);
        const bool growing = TemporaryFileGrows(dir.path(), 0, child); // made, and waiting
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(writer);
        ASSERT_TRUE(growing);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(Hidden(dir.path()).empty()) << "signal " << signal;
    }
}

} // namespace
} // namespace zebavi::test
