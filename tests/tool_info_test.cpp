// zebavi info as a reader of many files expects it: durations and bit rates
// that agree with ffprobe's, several files in one call, standard input, a
// stream list without a format, files that a writer did not finish (killed
// in the first form and in a later one) against finished ones (one of them
// with its idx1 turned into JUNK), key frames where the index has flags,
// and JSON that loads whatever bytes the names hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include <zebavi40.h>

#include "avi/write_test_hooks.h"
#include "support/external_tools.h"
#include "support/media_files.h"
#include "support/size_limited_child.h"
#include "support/temp_dir.h"
#include "support/test_movie.h"
#include "support/tool_runner.h"

namespace zebavi::test {
namespace {

// A member of the JSON text, found by Python's json module: `expression`
// is Python over `r` (the loaded value), printed.
std::string FromJson(const std::string& json, const std::string& expression, const TempDir& dir) {
    WriteFile(dir.File("report.json"), Bytes::Text(json));
    return CommandOutput("python3 -c " +
                         Quote("import json,sys; r = json.load(open(sys.argv[1], "
                               "encoding='utf-8')); print(" +
                               expression + ")") +
                         " " + Quote(dir.File("report.json")));
}

double Number(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

TEST(ToolInfo, SeveralFilesWithTheDurationsAndBitRatesFfprobeGives) {
    if (!HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    TempDir dir;
    ASSERT_EQ(RunZebavi({"demo", "-q", dir.File("demo.avi")}).status, 0);
    WriteBmp24(dir.File("f.bmp"), 40, 30, std::vector<std::uint8_t>(40 * 30 * 3, 7));
    std::vector<std::string> make = {"make", "-q", dir.File("ntsc.avi"), "--fps", "30000/1001"};
    for (int i = 0; i < 90; ++i)
        make.push_back(dir.File("f.bmp"));
    ASSERT_EQ(RunZebavi(make).status, 0);
    const std::vector<std::string> files = {dir.File("demo.avi"), dir.File("ntsc.avi")};
    const ToolRun json = RunZebavi({"info", "--json", files[0], files[1]});
    ASSERT_EQ(json.status, 0) << json.err;
    ASSERT_EQ(FromJson(json.out, "len(r)", dir), "2\n") << "an array of both";
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string at = "r[" + std::to_string(i) + "]";
        const std::vector<Probed> format =
            Probe(files[i], "format=duration,bit_rate,size", "-show_format");
        const std::vector<Probed> streams = Probe(files[i], "stream=duration,bit_rate");
        ASSERT_FALSE(format.empty()) << files[i];
        const Probed& f = format.back();
        EXPECT_NEAR(Number(FromJson(json.out, at + "['duration']", dir)), Number(f.at("duration")),
                    1e-6)
            << files[i];
        EXPECT_EQ(FromJson(json.out, at + "['bit_rate']", dir), f.at("bit_rate") + "\n");
        EXPECT_EQ(FromJson(json.out, at + "['file_size']", dir), f.at("size") + "\n");
        EXPECT_NEAR(Number(FromJson(json.out, at + "['streams'][0]['duration']", dir)),
                    Number(streams[0].at("duration")), 1e-6)
            << files[i];
    }
    // The demo's sound: ffprobe gives PCM's bit rate from its format.
    const std::vector<Probed> sound = Probe(files[0], "stream=bit_rate", "-select_streams a:0");
    EXPECT_EQ(FromJson(json.out, "r[0]['streams'][1]['bit_rate']", dir),
              sound.at(0).at("bit_rate") + "\n");
    // The text gives both, one after the other, each with its size line.
    const ToolRun text = RunZebavi({"info", files[0], files[1]});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(
        text.out.find(files[0] + "\n  size 1001776 bytes, duration 3.000 s, 2671402 bits/s\n"),
        std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\n\n" + files[1] + "\n  size "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("    duration 3.003 s, "), std::string::npos) << text.out;
}

// One file keeps the single object of before; a file that cannot be read
// among several gives its message and an object naming its error, and the
// others are reported (status 1). "-" reads standard input.
TEST(ToolInfo, OneObjectForOneFileErrorsInPlaceAndStandardInput) {
    TempDir dir;
    ASSERT_EQ(RunZebavi({"demo", "-q", dir.File("demo.avi")}).status, 0);
    const ToolRun one = RunZebavi({"info", dir.File("demo.avi"), "--json"});
    ASSERT_EQ(one.status, 0);
    EXPECT_EQ(one.out.rfind("{\"file\":", 0), 0u) << one.out;
    const ToolRun mixed =
        RunZebavi({"info", "--json", dir.File("missing.avi"), dir.File("demo.avi")});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_NE(mixed.err.find("missing.avi: No such file or directory"), std::string::npos)
        << mixed.err;
    EXPECT_EQ(FromJson(mixed.out, "[('error' in x, x['file'].split('/')[-1]) for x in r]", dir),
              "[(True, 'missing.avi'), (False, 'demo.avi')]\n");
    const ToolRun piped = RunZebavi({"info", "-"}, dir.File("demo.avi"));
    ASSERT_EQ(piped.status, 0) << piped.err;
    const ToolRun named = RunZebavi({"info", dir.File("demo.avi")});
    EXPECT_EQ("-" + named.out.substr(dir.File("demo.avi").size()), piped.out);
    const ToolRun empty = RunZebavi({"info", "-"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("-: not an AVI file"), std::string::npos) << empty.err;
}

// A stream list without strf is listed, marked, with its chunks, where the
// header says two streams.
TEST(ToolInfo, AStreamWithoutAFormatIsListedAsSuch) {
    TempDir dir;
    Bytes strf;
    strf.U32(40).U32(2).U32(2).U16(1).U16(24).U32(0).U32(16).U32(0).U32(0).U32(0).U32(0);
    const Bytes file = Riff(
        "AVI ",
        {List("hdrl", {Chunk("avih", MainHeader(0x10, 1, 2)),
                       List("strl", {Chunk("strh", StreamHeader("vids")), Chunk("strf", strf)}),
                       List("strl", {Chunk("strh", StreamHeader("txts"))})}),
         List("movi", {Chunk("00db", Pattern(16)), Chunk("01tx", Pattern(5))}),
         Chunk("idx1", Bytes()
                           .Append(IndexEntry("00db", 0x10, 4, 16))
                           .Append(IndexEntry("01tx", 0, 28, 5)))});
    WriteFile(dir.File("in.avi"), file);
    const ToolRun text = RunZebavi({"info", dir.File("in.avi")});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("  stream 1: txts, "), std::string::npos) << text.out;
    EXPECT_NE(
        text.out.find("    format: none (the stream list has no strf)\n    chunks: 1, 5 bytes "
                      "(1 tx)"),
        std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("    chunks: 1, 16 bytes (1 db)\n    duration 0.040 s, 3200 bits/s, 1 "
                            "key frames"),
              std::string::npos)
        << text.out;
    const ToolRun json = RunZebavi({"info", dir.File("in.avi"), "--json"});
    EXPECT_EQ(FromJson(json.out, "[s['has_format'] for s in r['streams']]", dir),
              "[True, False]\n");
}

// Names whose bytes are not UTF-8 load in Python, each such byte U+FFFD;
// UTF-8 names come through as they are.
TEST(ToolInfo, JsonLoadsWhateverBytesTheNameHolds) {
    TempDir dir;
    ASSERT_EQ(RunZebavi({"demo", "-q", dir.File("demo.avi")}).status, 0);
    for (const std::string& name : {std::string("caf\xc3\xa9.avi"), std::string("bad\xff\xc3.avi"),
                                    std::string("cut\xe2\x82.avi")}) {
        ASSERT_EQ(std::rename(dir.File("demo.avi").c_str(), dir.File(name).c_str()), 0);
        const ToolRun json = RunZebavi({"info", "--json", dir.File(name)});
        ASSERT_EQ(json.status, 0) << json.err;
        const std::string loaded = FromJson(json.out, "ascii(r['file'].split('/')[-1])", dir);
        const std::string expected = name[0] == 'c' && name[1] == 'a' ? "'caf\\xe9.avi'\n"
                                     : name[0] == 'b'                 ? "'bad\\ufffd\\ufffd.avi'\n"
                                                                      : "'cut\\ufffd\\ufffd.avi'\n";
        EXPECT_EQ(loaded, expected);
        ASSERT_EQ(std::rename(dir.File(name).c_str(), dir.File("demo.avi").c_str()), 0);
    }
}

// Writers stopped at chosen moments (a child that exits without closing)
// and finished ones, through the library with small form limits: each is
// reported whole; only the unfinished end with the repair hint.
class ToolInfoUnfinished : public ::testing::Test {
  protected:
    void SetUp() override { avi::SetFormLimitsForTests(64 * 1024, 48 * 1024); }
    void TearDown() override { avi::SetFormLimitsForTests(0, 0); }

    // The movie with `writes` writes (all: -1), closed or left open.
    std::string Write(const std::string& name, int frames, int writes, bool close) {
        const std::string path = dir_.File(name);
        MovieShape shape;
        shape.frames = frames;
        const bool exited = RunInChildThatStops([&] {
            bool ok = false;
            AVIFILEREC* file = WriteMovie(path, shape, writes, close, &ok);
            if (!close || !ok) return; // left as it is: the child exits
            (void)file;
        });
        EXPECT_TRUE(exited);
        return path;
    }
    TempDir dir_;
};

TEST_F(ToolInfoUnfinished, WhatItHoldsThenTheRepairHintOnlyWhenUnfinished) {
    struct Case {
        const char* name;
        int frames, writes;
        bool close;
        const char* reason; // empty: finished
    };
    const Case cases[] = {
        {"first form, finished", 10, -1, true, ""},
        {"first form, stopped", 100, 30, false, "no idx1 follows its movie list"},
        {"later forms, finished", 300, -1, true, ""},
        {"later forms, stopped", 300, 400, false, "holds no standard index (ix##)"},
        {"later forms, idx1 turned JUNK", 1500, -1, true, ""},
    };
    for (const Case& c : cases) {
        const std::string path = Write("movie.avi", c.frames, c.writes, c.close);
        const Bytes bytes = ReadFile(path);
        const std::string text(bytes.data.begin(), bytes.data.end());
        if (c.frames == 1500) {
            ASSERT_EQ(text.find("idx1"), std::string::npos) << "the super indexes fit";
            ASSERT_NE(text.find("AVIX"), std::string::npos);
        }
        const ToolRun run = RunZebavi({"info", path});
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_NE(run.out.find("  stream 0: vids"), std::string::npos) << c.name;
        EXPECT_NE(run.out.find("  display chunks: none\n"), std::string::npos) << c.name;
        const std::size_t hint = run.out.find("  unfinished: ");
        if (c.reason[0] == '\0') {
            EXPECT_EQ(hint, std::string::npos) << c.name << ": " << run.out;
        } else {
            ASSERT_NE(hint, std::string::npos) << c.name << ": " << run.out;
            EXPECT_NE(run.out.find(c.reason, hint), std::string::npos) << c.name;
            EXPECT_NE(run.out.find("'zebavi repair " + path + "' mends it\n", hint),
                      std::string::npos)
                << c.name;
            EXPECT_GT(hint, run.out.find("  display chunks")) << "after what it holds";
        }
        const ToolRun json = RunZebavi({"info", "--json", path});
        EXPECT_EQ(FromJson(json.out, "r['unfinished'] is None", dir_),
                  c.reason[0] == '\0' ? "True\n" : "False\n")
            << c.name;
    }
}

// The library's own files carry no key-frame flag: their idx1 says 0 key
// frames; a rebuilt index (a writer that stopped) has no flags to count.
TEST_F(ToolInfoUnfinished, KeyFramesWhereTheIndexHasFlags) {
    const std::string finished = Write("finished.avi", 10, -1, true);
    const ToolRun json = RunZebavi({"info", "--json", finished});
    EXPECT_EQ(FromJson(json.out, "r['streams'][0]['key_frames']", dir_), "0\n");
    const std::string stopped = Write("stopped.avi", 100, 30, false);
    const ToolRun rebuilt = RunZebavi({"info", "--json", stopped});
    EXPECT_EQ(FromJson(rebuilt.out, "r['streams'][0]['key_frames']", dir_), "None\n");
    // Flags set in idx1 are counted.
    Bytes strf;
    strf.U32(40).U32(2).U32(2).U16(1).U16(24).U32(0).U32(16).U32(0).U32(0).U32(0).U32(0);
    const Bytes file = Riff(
        "AVI ",
        {List("hdrl", {Chunk("avih", MainHeader(0x10, 3, 1)),
                       List("strl", {Chunk("strh", StreamHeader("vids")), Chunk("strf", strf)})}),
         List("movi",
              {Chunk("00dc", Pattern(4)), Chunk("00dc", Pattern(4)), Chunk("00dc", Pattern(4))}),
         Chunk("idx1", Bytes()
                           .Append(IndexEntry("00dc", 0x10, 4, 4))
                           .Append(IndexEntry("00dc", 0, 16, 4))
                           .Append(IndexEntry("00dc", 0x10, 28, 4)))});
    WriteFile(dir_.File("keys.avi"), file);
    const ToolRun keys = RunZebavi({"info", dir_.File("keys.avi")});
    EXPECT_NE(keys.out.find(", 2 key frames\n"), std::string::npos) << keys.out;
}

} // namespace
} // namespace zebavi::test

namespace zebavi::test {
namespace {

// Chunks of a stream as the library indexes them.
std::int32_t LibraryChunks(const std::string& path, std::uint16_t stream) {
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_READ, &header, sizeof header);
    if (file == nullptr) return -1;
    std::int32_t n = 0, length = 0;
    while (AVIGETCHUNKINFO(file, stream, n, &length, nullptr, nullptr) == AVI_READ_OK)
        ++n;
    AVICLOSE(file);
    return n;
}

// A writer stopped in the first form and in a later one: the file opens as
// it is; repair adds what the writer did not write (idx1; the last form's
// standard indexes) and lowers the counts it planned (avih dwTotalFrames to
// the first form's frames, each dwLength to the whole file's), so that
// ffprobe's duration is that of the frames kept, and info finds it finished.
TEST_F(ToolInfoUnfinished, RepairMendsAStoppedWriterAndItsCounts) {
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "stopped in a later form" : "stopped in the first form");
        // 400 writes: 200 frames, of which what left the 256 KiB buffer is on disk.
        avi::SetFormLimitsForTests(later ? 64 * 1024 : 4 * 1024 * 1024, 48 * 1024);
        const std::string path = Write("stopped.avi", 300, 400, false);
        const std::int32_t frames = LibraryChunks(path, 0), sounds = LibraryChunks(path, 1);
        ASSERT_GT(frames, 0);
        const std::string fixed = dir_.File("fixed.avi");
        const ToolRun repair = RunZebavi({"repair", path, "-o", fixed});
        ASSERT_EQ(repair.status, 0) << repair.err;
        EXPECT_NE(
            repair.out.find("stream 0: length (strh dwLength) 300 -> " + std::to_string(frames)),
            std::string::npos)
            << repair.out;
        EXPECT_EQ(LibraryChunks(fixed, 0), frames);
        EXPECT_EQ(LibraryChunks(fixed, 1), sounds);
        const ToolRun json = RunZebavi({"info", "--json", fixed});
        EXPECT_EQ(
            FromJson(json.out,
                     "(r['unfinished'], r['streams'][0]['length'], r['streams'][1]['length'])",
                     dir_),
            "(None, " + std::to_string(frames) + ", " + std::to_string(sounds * 320) + ")\n");
        const std::string total = FromJson(json.out, "r['main_header']['total_frames']", dir_);
        if (!later) {
            EXPECT_EQ(total, std::to_string(frames) + "\n");
        } else {
            EXPECT_LT(std::stoi(total), frames) << "the first form's frames only";
            EXPECT_GT(std::stoi(FromJson(json.out, "len(r['forms'])", dir_)), 1);
        }
        const ToolRun again = RunZebavi({"repair", fixed});
        EXPECT_NE(again.out.find("nothing to repair"), std::string::npos) << again.out;
        if (HaveTool("ffprobe")) {
            const std::vector<Probed> probed =
                Probe(fixed, "stream=duration,nb_read_frames", "-select_streams v:0 -count_frames");
            ASSERT_EQ(probed.size(), 1u);
            EXPECT_EQ(probed[0].at("nb_read_frames"), std::to_string(frames));
            EXPECT_NEAR(Number(probed[0].at("duration")), frames / 25.0, 1e-6);
        }
    }
}

} // namespace
} // namespace zebavi::test
