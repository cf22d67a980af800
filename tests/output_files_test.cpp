// The zebavi tool's files on every system, in-process: an output appears
// whole at Commit, over what was there, or not at all; the regular-file and
// same-file checks; and names in the host's code page, which on Windows is
// not how std::filesystem reads a narrow name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/atomic_output.h"
#include "support/file_checks.h"
#include "support/run_settings.h"
#include "support/system.h"
#include "support/temp_dir.h"
#include "support/tool_error.h"

namespace zebavi::test {
namespace {

// Turns a check that reports by throwing into a string to compare: empty when it passed, the
// message when it threw a ToolError. Another kind of exception is not caught here and fails the
// test.
std::string ErrorOf(void (*check)(const std::string&), const std::string& path) {
    try {
        check(path);
    } catch (const tool::ToolError& e) {
        return e.what();
    }
    return "";
}

TEST(AtomicOutput, CommitReplacesTheFileWithWhatWasWrittenAndLeavesNothingElse) {
    TempDir dir;
    const std::string target = dir.File("out.bin");
    WriteFile(target, Bytes::Text("old contents"));
    {
        tool::AtomicOutput out(target);
        out.Write("new data", 8);
        out.WriteAt(0, "N", 1);
        out.Write("!", 1); // after a patch, writing goes on at the end
        EXPECT_EQ(ReadFile(target).data, Bytes::Text("old contents").data);
        const std::vector<std::string> during = dir.Names();
        ASSERT_EQ(during.size(), 2u);
        EXPECT_EQ(during[0].rfind(".out.bin.", 0), 0u) << during[0]; // beside the target
        out.Commit();
    }
    EXPECT_EQ(ReadFile(target).data, Bytes::Text("New data!").data);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.bin"});
}

TEST(AtomicOutput, AnOutputNeverCommittedLeavesNoFileAndTheTargetAsItWas) {
    TempDir dir;
    WriteFile(dir.File("kept.bin"), Bytes::Text("kept"));
    for (const std::string name : {"new.bin", "kept.bin"}) {
        tool::AtomicOutput out(dir.File(name));
        out.Write("partial", 7);
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"kept.bin"});
    EXPECT_EQ(ReadFile(dir.File("kept.bin")).data, Bytes::Text("kept").data);
}

// A new name appears only at Commit, whatever the system writes it to (on
// Linux a file without a name); a file that takes the name meanwhile is
// replaced, or with -n kept and the output refused, leaving nothing else.
TEST(AtomicOutput, ANewNameAppearsAtCommitOverAFileThatCameMeanwhileUnlessKept) {
    TempDir dir;
    const std::string target = dir.File("new.bin");
    {
        tool::AtomicOutput out(target, tool::OutputNeeds::kStream, tool::OutputBuffer::kNone);
        out.Write("head", 4, "-rows", 5);
        EXPECT_FALSE(std::filesystem::exists(target));
        out.Commit();
    }
    EXPECT_EQ(ReadFile(target).data, Bytes::Text("head-rows").data);
    for (const bool keep : {false, true}) {
        std::filesystem::remove(target);
        tool::Settings().noOverwrite = keep;
        std::string error;
        {
            tool::AtomicOutput out(target, tool::OutputNeeds::kSeekable);
            out.Write("written", 7);
            WriteFile(target, Bytes::Text("came meanwhile"));
            try {
                out.Commit();
            } catch (const tool::ToolError& e) {
                error = e.what();
            }
        }
        tool::Settings().noOverwrite = false;
        EXPECT_EQ(ReadFile(target).data, Bytes::Text(keep ? "came meanwhile" : "written").data);
        EXPECT_EQ(error.find("File exists") != std::string::npos, keep) << error;
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"new.bin"});
    }
}

// A file that its writer creates by name: the name lies in a folder beside
// the destination, which is gone after Commit, and after an output never
// committed too.
TEST(AtomicOutput, AFileCreatedByNameLiesInAFolderThatGoesWithIt) {
    TempDir dir;
    const std::string target = dir.File("made.avi");
    for (const bool commit : {false, true}) {
        tool::AtomicOutput out(target, tool::OutputNeeds::kCreatedByName);
        const std::string temp = out.TempPath();
        EXPECT_EQ(
            std::filesystem::path(temp).parent_path().filename().string().rfind(".made.avi.", 0),
            0u)
            << temp;
        EXPECT_FALSE(std::filesystem::exists(temp)) << "made by its writer, not before";
        WriteFile(temp, Bytes::Text("by name"));
        if (commit) out.Commit();
    }
    EXPECT_EQ(ReadFile(target).data, Bytes::Text("by name").data);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"made.avi"});
}

TEST(AtomicOutput, NamesWithoutAFileOrInAMissingFolderAreRefused) {
    TempDir dir;
    EXPECT_THROW(tool::AtomicOutput(dir.path() + "/"), tool::ToolError);
    EXPECT_THROW(tool::AtomicOutput(""), tool::ToolError);
    try {
        tool::AtomicOutput out(dir.File("missing/out.bin"));
        ADD_FAILURE() << "an output in a missing folder was made";
    } catch (const tool::ToolError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot create a file there"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(dir.Names().empty());
}

TEST(FileChecks, OnlyRegularFilesPassAndAbsentOutputsToo) {
    TempDir dir;
    WriteFile(dir.File("file"), Bytes::Text("x"));
    struct Case {
        std::string path;
        std::string regular; // what RequireRegularFile says; empty: it passes
        bool passesAsOutput; // RequireRegularOrAbsent
    };
    // A path under a missing folder counts as absent, so it passes as an output here, although
    // AtomicOutput refuses to create a file there. The folder and the device exist and fail both
    // checks.
    const std::vector<Case> cases = {
        {dir.File("file"), "", true},
        {dir.File("missing"), "No such file or directory", true},
        {dir.File("missing/file"), "No such file or directory", true},
        {dir.path(), "not a regular file (a folder)", false},
        {NullDeviceName(), "not a regular file (a device)", false},
    };
    for (const Case& c : cases) {
        const std::string error = ErrorOf(tool::RequireRegularFile, c.path);
        if (c.regular.empty()) {
            EXPECT_EQ(error, "") << c.path;
        } else {
            EXPECT_EQ(error.rfind(c.path + ": ", 0), 0u) << error;
            EXPECT_NE(error.find(c.regular), std::string::npos) << c.path << ": " << error;
        }
        EXPECT_EQ(ErrorOf(tool::RequireRegularOrAbsent, c.path).empty(), c.passesAsOutput)
            << c.path;
    }
}

TEST(FileChecks, SameFileByAnotherSpellingOrAHardLinkOnly) {
    TempDir dir;
    const std::string a = dir.File("a"), b = dir.File("b");
    // Two separate files with equal contents: a comparison of bytes would wrongly call them the
    // same.
    WriteFile(a, Bytes::Text("same bytes"));
    WriteFile(b, Bytes::Text("same bytes"));
    std::filesystem::create_hard_link(a, dir.File("link"));
    EXPECT_TRUE(tool::SameFile(a, a));
    EXPECT_TRUE(tool::SameFile(a, dir.path() + "/./a"));
    EXPECT_TRUE(tool::SameFile(a, dir.File("link")));
    EXPECT_FALSE(tool::SameFile(a, b));
    EXPECT_FALSE(tool::SameFile(a, dir.File("missing")));
    // A file that does not exist matches nothing, not even its own name.
    EXPECT_FALSE(tool::SameFile(dir.File("missing"), dir.File("missing")));
    // The link shares its file with a, the second input, so the check must go on past b to find
    // the clash.
    EXPECT_THROW(tool::RefuseOutputOverInputs(dir.File("link"), {b, a}), tool::ToolError);
    EXPECT_NO_THROW(tool::RefuseOutputOverInputs(dir.File("new"), {a, b}));
}

// The euro sign is a byte of the ANSI code page 1252 that Latin-1 reads as
// another character: a name taken in any other way than the library's lands
// elsewhere.
TEST(ToolFileNames, AreTheNamesTheHostMeans) {
    TempDir dir;
    const char8_t* name = u8"Caf\u00e9 \u20ac.avi";
    const std::string host = HostFileName(dir.path() + "/" + reinterpret_cast<const char*>(name));
    if (host.find('?') != std::string::npos)
        GTEST_SKIP() << "the system's code page has no euro sign";
    // A char8_t name is read as UTF-8 whatever the code page, so the expected path does not depend
    // on the conversion that made the host name.
    const std::filesystem::path expected = std::filesystem::path(dir.path()) / name;
    tool::AtomicOutput out(host);
    out.Write("abc", 3);
    out.Commit();
    EXPECT_TRUE(std::filesystem::exists(expected));
    const std::filesystem::directory_iterator entries(dir.path());
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 1); // no temporary file left
    EXPECT_EQ(ErrorOf(tool::RequireRegularFile, host), "");
    EXPECT_TRUE(tool::SameFile(host, host));
    // The first output is still in scope but already committed. Committing with nothing written
    // takes the file from three bytes to none.
    tool::AtomicOutput again(host);
    again.Commit(); // replaces it: empty now
    EXPECT_EQ(std::filesystem::file_size(expected), 0u);
}

} // namespace
} // namespace zebavi::test
