// The tool's commands run in-process under faults injected at the system
// seam (platform/os/file_test_hooks.h), on every system: a disk that fills
// while make writes says so in the system's words, at any write, and leaves
// no file behind; a file that goes past the first form has no limit of the
// tool's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <zebavi40.h>

#include "avi/write_test_hooks.h"
#include "commands/command_table.h"
#include "platform/os/file_test_hooks.h"
#include "support/media_files.h"
#include "support/run_settings.h"
#include "support/temp_dir.h"
#include "support/tool_error.h"

namespace zebavi::test {
namespace {

// Runs the command as main does; the message of its failure, or "" when it
// succeeded.
std::string RunInProcess(const tool::Command& command, const std::vector<std::string>& args) {
    tool::Settings() = tool::RunSettings{};
    tool::Settings().quiet = true;
    try {
        const tool::Arguments parsed(args, tool::AllOptions(command), command.minPositional,
                                     command.maxPositional);
        EXPECT_EQ(command.run(parsed), 0);
    } catch (const tool::ToolError& e) {
        return e.what();
    }
    return "";
}

std::vector<std::string> MakeArgs(const TempDir& dir, int frames) {
    std::vector<std::string> args = {dir.File("out.avi")};
    for (int i = 0; i < frames; ++i)
        args.push_back(dir.File("frame.bmp"));
    args.insert(args.end(), {"--audio", dir.File("tone.wav"), "--interleave"});
    return args;
}

class CommandFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteBmp24(dir_.File("frame.bmp"), 64, 48, std::vector<std::uint8_t>(64 * 48 * 3, 0x5A));
        WriteWav(dir_.File("tone.wav"), 1, 1, 8000, 16, Pattern(8000 * 2 * 4));
    }
    void TearDown() override {
        os::FileSetFailAfter(os::FileCall::kWrite, -1, false);
        avi::SetFormLimitsForTests(0, 0);
        tool::Settings() = tool::RunSettings{};
    }
    TempDir dir_;
};

// The library's writing functions give 2 and no reason; make names the
// system's: the disk full, at the first write, inside the movie data, past
// the first form (small form limits) and at the close.
TEST_F(CommandFaults, MakeOnAFullDiskSaysSoAndLeavesNothing) {
    avi::SetFormLimitsForTests(256 * 1024, 128 * 1024);
    const std::vector<std::string> args = MakeArgs(dir_, 100); // about 930 KB
    const std::vector<std::string> before = dir_.Names();
    for (const long successes : {0L, 1L, 2L, 5L, 9L, 20L}) {
        os::FileSetFailAfter(os::FileCall::kWrite, successes, true);
        const std::string message = RunInProcess(tool::kMakeCommand, args);
        const os::FileFaultCounts counts = os::FileFaultsSoFar();
        os::FileSetFailAfter(os::FileCall::kWrite, -1, false);
        ASSERT_GT(counts.failed, 0u) << "the fault after " << successes << " writes never came";
        EXPECT_NE(message.find(dir_.File("out.avi") + ": "), std::string::npos) << message;
        EXPECT_NE(message.find("No space left on device"), std::string::npos)
            << "after " << successes << " writes: " << message;
        EXPECT_EQ(dir_.Names(), before) << "after " << successes << " writes";
    }
    EXPECT_EQ(RunInProcess(tool::kMakeCommand, args), "");
}

// With the forms small, a make goes on form after form: the tool counts no
// bytes of its own. Its frames read back in the library.
TEST_F(CommandFaults, MakeGoesOnPastTheFirstForm) {
    avi::SetFormLimitsForTests(64 * 1024, 48 * 1024);
    ASSERT_EQ(RunInProcess(tool::kMakeCommand, MakeArgs(dir_, 100)), "");
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(dir_.File("out.avi").c_str(), MMIO_READ, &header, sizeof header);
    ASSERT_NE(file, nullptr);
    std::int32_t n = 0, length = 0;
    std::vector<std::uint8_t> data(64 * 48 * 3);
    for (; AVIGETCHUNKINFO(file, 0, n, &length, nullptr, nullptr) == AVI_READ_OK; ++n) {
        ASSERT_EQ(length, 64 * 48 * 3);
        ASSERT_EQ(AVIGETCHUNK(file, 0, n, data.data(), length), AVI_READ_OK);
        EXPECT_EQ(data, std::vector<std::uint8_t>(data.size(), 0x5A)) << "frame " << n;
    }
    AVICLOSE(file);
    EXPECT_EQ(n, 100);
    EXPECT_GT(std::filesystem::file_size(dir_.File("out.avi")), 3u * 64 * 1024);
}

// 12,000 frames, the count that once stopped at frame 9,319 (at 2 GiB):
// small ones here, every one written and read back.
TEST_F(CommandFaults, MakeOfTwelveThousandFrames) {
    WriteBmp8(dir_.File("small.bmp"), 4, 2, {0xFFFFFF, 0}, std::vector<std::uint8_t>(8, 1));
    std::vector<std::string> args = {dir_.File("many.avi")};
    args.insert(args.end(), 12000, dir_.File("small.bmp"));
    ASSERT_EQ(RunInProcess(tool::kMakeCommand, args), "");
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(dir_.File("many.avi").c_str(), MMIO_READ, &header, sizeof header);
    ASSERT_NE(file, nullptr);
    std::int32_t length = 0;
    EXPECT_EQ(AVIGETCHUNKINFO(file, 0, 11999, &length, nullptr, nullptr), AVI_READ_OK);
    EXPECT_NE(AVIGETCHUNKINFO(file, 0, 12000, &length, nullptr, nullptr), AVI_READ_OK);
    AVICLOSE(file);
    EXPECT_EQ(header.dwTotalFrames, 12000u);
}

} // namespace
} // namespace zebavi::test
