// Faults of the zebavi tool itself, each with the smallest input that showed
// it: inputs that are no regular files, outputs that are one of the inputs, a
// disk that fills while make closes its file, a stream the reader refuses
// after the file is open, formats that claim more than they hold, frame sizes
// the file cannot hold, the extreme biHeight, and what one command writes
// that another must read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zebavi40.h>

#include "support/external_tools.h"
#include "support/media_files.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace zebavi::test {
namespace {

std::string Zebavi() {
    return Quote(std::string(ZEBAVI_BINARY_DIR) + "/tools/zebavi");
}

// Runs the tool through bash after `prefix` (limits, traps), at most 60 s.
ToolRun RunInShell(const std::string& prefix, const std::vector<std::string>& args,
                   const TempDir& capture) {
    std::string command = prefix + " exec timeout 60 " + Zebavi();
    for (const auto& arg : args)
        command += " " + Quote(arg);
    const std::string full = "bash -c " + Quote(command) + " >" + Quote(capture.File("out")) +
                             " 2>" + Quote(capture.File("err")) + " </dev/null";
    const int raw = std::system(full.c_str());
    ToolRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const Bytes out = ReadFile(capture.File("out")), err = ReadFile(capture.File("err"));
    run.out.assign(out.data.begin(), out.data.end());
    run.err.assign(err.data.begin(), err.data.end());
    return run;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

void ExpectOneLineError(const ToolRun& run, const std::string& part, const std::string& what) {
    EXPECT_EQ(run.status, 1) << what << ": " << run.err;
    EXPECT_EQ(run.err.rfind("zebavi: ", 0), 0u) << what << ": " << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << what << ": " << run.err;
    EXPECT_NE(run.err.find(part), std::string::npos) << what << ": " << run.err;
}

// A small AVI file of one 4 x 2 8-bit frame, byte by byte.
Bytes SmallAvi(const Bytes& strf, const Bytes& frame) {
    return Riff(
        "AVI ",
        {List("hdrl", {Chunk("avih", MainHeader(0x10, 1, 1)),
                       List("strl", {Chunk("strh", StreamHeader("vids")), Chunk("strf", strf)})}),
         List("movi", {Chunk("00db", frame)}),
         Chunk("idx1", IndexEntry("00db", 0x10, 4, static_cast<std::uint32_t>(frame.size())))});
}

Bytes BitmapHeader(std::int32_t width, std::int32_t height, std::uint16_t bits,
                   std::uint32_t compression) {
    Bytes b;
    b.U32(40).U32(static_cast<std::uint32_t>(width)).U32(static_cast<std::uint32_t>(height));
    b.U16(1).U16(bits).U32(compression).U32(0).U32(0).U32(0).U32(0).U32(0);
    return b;
}

// A FIFO, a socket or a device as input is refused at once, by
// every command and for every kind of input (AVI, BMP, WAV).
TEST(ToolFaults, InputsThatAreNoRegularFilesAreRefusedAtOnce) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir.File("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    WriteBmp8(dir.File("good.bmp"), 4, 2, {0xFFFFFF, 0}, std::vector<std::uint8_t>(8, 1));
    for (const std::string& special :
         {dir.File("fifo"), dir.File("socket"), std::string("/dev/null")}) {
        const std::vector<std::vector<std::string>> commands = {
            {"info", special},
            {"frames", special, dir.File("frames")},
            {"audio", special, dir.File("out.wav")},
            {"sheet", special, dir.File("sheet.bmp")},
            {"retime", special, "--fps", "25"},
            {"make", dir.File("out.avi"), special},
            {"make", dir.File("out.avi"), dir.File("good.bmp"), "--audio", special},
            {"crop", special, dir.File("out.bmp")},
        };
        for (const auto& args : commands) {
            const ToolRun run = RunInShell("", args, dir);
            ExpectOneLineError(run, special + ": not a regular file", args[0] + " " + special);
        }
    }
    close(sock);
    EXPECT_FALSE(Exists(dir.File("out.avi")));
    EXPECT_FALSE(Exists(dir.File("frames")));
}

// repair refuses a FIFO, a device or a folder, as its input or its output, at
// once, and leaves them as they are.
TEST(ToolFaults, RepairRefusesFilesThatAreNotRegularAtOnce) {
    TempDir dir, capture;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string movie = dir.File("movie.avi");
    WriteFile(movie, SmallAvi(BitmapHeader(4, 2, 8, 0), Pattern(8)));
    const std::vector<std::vector<std::string>> calls = {
        {"repair", fifo},
        {"repair", dir.path()},
        {"repair", "/dev/zero", "-o", dir.File("out.avi")},
        {"repair", movie, "-o", fifo},
        {"repair", movie, "-o", dir.path()},
    };
    for (const std::vector<std::string>& call : calls) {
        std::string what;
        for (const std::string& arg : call)
            what += arg + " ";
        ExpectOneLineError(RunInShell("", call, capture), "not a regular file", what);
    }
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"fifo", "movie.avi"}));
}

// `make` and `audio` refuse an output that is one of their inputs, by
// another spelling or through a hard link, and leave the input as it was.
TEST(ToolFaults, AnOutputThatIsAnInputIsRefusedBeforeWriting) {
    TempDir dir;
    WriteBmp8(dir.File("a.bmp"), 4, 2, {0xFFFFFF, 0}, std::vector<std::uint8_t>(8, 1));
    WriteWav(dir.File("in.wav"), 1, 1, 8000, 16, Pattern(40));
    ASSERT_EQ(
        RunZebavi({"make", dir.File("movie.avi"), dir.File("a.bmp"), "--audio", dir.File("in.wav")})
            .status,
        0);
    ASSERT_EQ(link(dir.File("a.bmp").c_str(), dir.File("linked.bmp").c_str()), 0);
    const Bytes bmp = ReadFile(dir.File("a.bmp"));
    const Bytes wav = ReadFile(dir.File("in.wav"));
    const Bytes movie = ReadFile(dir.File("movie.avi"));
    const std::string sub = dir.path() + "/./";
    const std::vector<std::vector<std::string>> cases = {
        {"make", sub + "a.bmp", dir.File("a.bmp")},
        {"make", dir.File("linked.bmp"), dir.File("a.bmp")},
        {"make", dir.File("out.avi"), dir.File("a.bmp"), dir.File("a.bmp")}, // fine: no overlap
        {"make", sub + "in.wav", dir.File("a.bmp"), "--audio", dir.File("in.wav")},
        {"audio", dir.File("movie.avi"), sub + "movie.avi"},
        {"sheet", dir.File("movie.avi"), sub + "movie.avi"},
    };
    for (const auto& args : cases) {
        const ToolRun run = RunZebavi(args);
        if (args[1] == dir.File("out.avi")) {
            EXPECT_EQ(run.status, 0) << run.err;
            continue;
        }
        ExpectOneLineError(run, "is the input", args[0] + " " + args[1]);
    }
    EXPECT_EQ(ReadFile(dir.File("a.bmp")).data, bmp.data);
    EXPECT_EQ(ReadFile(dir.File("in.wav")).data, wav.data);
    EXPECT_EQ(ReadFile(dir.File("movie.avi")).data, movie.data);
}

// When the disk fills while make closes its file (here a
// file-size limit of 2 KiB: the headers fit, the movie data and idx1, which
// only go out at AVICLOSE, do not), make fails and leaves nothing behind.
TEST(ToolFaults, AFullDiskAtCloseFailsAndLeavesNothing) {
    TempDir dir, capture;
    WriteBmp8(dir.File("a.bmp"), 8, 8, {0xFFFFFF, 0}, std::vector<std::uint8_t>(64, 1));
    const std::vector<std::string> before = FilesIn(dir.path());
    const ToolRun run =
        RunInShell("trap '' XFSZ; ulimit -f 2;",
                   {"make", dir.File("out.avi"), dir.File("a.bmp"), dir.File("a.bmp")}, capture);
    ExpectOneLineError(run, "out.avi: the file could not be finished", "make on a full disk");
    EXPECT_EQ(FilesIn(dir.path()), before) << "no output and no temporary file";
    // Without the limit the same command succeeds.
    EXPECT_EQ(
        RunInShell("", {"make", dir.File("out.avi"), dir.File("a.bmp"), dir.File("a.bmp")}, capture)
            .status,
        0);
}

// A stream header the reader refuses after AVIOPEN (a format chunk
// that claims 2 MiB) closes the record again: the sanitizer build's leak
// check turns a record left open into another exit status.
TEST(ToolFaults, AStreamRefusedAfterOpeningClosesTheFile) {
    TempDir dir;
    Bytes file = SmallAvi(BitmapHeader(4, 2, 8, 0), Bytes::Zeros(8));
    const std::size_t strf = std::string(file.data.begin(), file.data.end()).find("strf");
    ASSERT_NE(strf, std::string::npos);
    file.data[strf + 6] = 0x20; // size 0x200028
    WriteFile(dir.File("in.avi"), file);
    for (const char* command : {"info", "frames", "audio", "sheet"}) {
        std::vector<std::string> args = {command, dir.File("in.avi")};
        if (args[0] != "info") args.push_back(dir.File("out"));
        const ToolRun run = RunZebavi(args);
        ExpectOneLineError(run, "stream 0 has a damaged header", command);
    }
}

// The messages of an unfinished file: a form size of 0, as a writer that
// never closed its file leaves it, names the repair command.
TEST(ToolFaults, AnUnfinishedFileNamesTheRepairCommand) {
    TempDir dir;
    WriteBmp8(dir.File("a.bmp"), 4, 2, {0xFFFFFF, 0}, std::vector<std::uint8_t>(8, 1));
    ASSERT_EQ(RunZebavi({"make", dir.File("in.avi"), dir.File("a.bmp")}).status, 0);
    Bytes file = ReadFile(dir.File("in.avi"));
    // No idx1 and every size still 0: what a writer that died leaves.
    const std::size_t idx1 = std::string(file.data.begin(), file.data.end()).find("idx1");
    ASSERT_NE(idx1, std::string::npos);
    file.data.resize(idx1);
    for (int at : {4}) // the form size
        for (int i = 0; i < 4; ++i)
            file.data[at + static_cast<std::size_t>(i)] = 0;
    WriteFile(dir.File("unfinished.avi"), file);
    for (const char* command : {"info", "frames", "audio", "sheet"}) {
        std::vector<std::string> args = {command, dir.File("unfinished.avi")};
        if (args[0] != "info") args.push_back(dir.File("out"));
        const ToolRun run = RunZebavi(args);
        ExpectOneLineError(run, "unfinished", command);
        EXPECT_NE(run.err.find("'zebavi repair " + dir.File("unfinished.avi") + "' mends it"),
                  std::string::npos)
            << run.err;
    }
}

} // namespace
} // namespace zebavi::test

namespace zebavi::test {
namespace {

// A frame-less AVI file whose top level holds `before` between hdrl and movi
// and `after` after idx1.
Bytes AviWithTopLevel(const std::vector<Bytes>& before, const std::vector<Bytes>& after,
                      const Bytes& strf) {
    std::vector<Bytes> top = {
        List("hdrl", {Chunk("avih", MainHeader(0x10, 1, 1)),
                      List("strl", {Chunk("strh", StreamHeader("vids")), Chunk("strf", strf)}),
                      Chunk("DISP", Bytes::Text("HDRLinside"))})};
    top.insert(top.end(), before.begin(), before.end());
    top.push_back(List("movi", {Chunk("00db", Bytes::Zeros(8))}));
    top.push_back(Chunk("idx1", IndexEntry("00db", 0x10, 4, 8)));
    top.insert(top.end(), after.begin(), after.end());
    return Riff("AVI ", top);
}

// The display chunks as the library's AVIGETDISPCHUNKINFO numbers them, in
// the lines of info's text output; each number asked of a record of its own,
// which walks from the first chunk.
std::string LibraryDisplayChunks(const std::string& path) {
    const auto info = [&path](std::uint16_t n, std::int32_t* size, std::uint8_t* type) {
        MainAVIHeader main{};
        AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_READ, &main, sizeof main);
        if (file == nullptr) return false;
        const bool found = AVIGETDISPCHUNKINFO(file, n, size, type) == 1;
        AVICLOSE(file);
        return found;
    };
    std::string lines;
    std::int32_t size = 0;
    std::uint8_t type[4];
    for (std::uint16_t n = 0; info(n, &size, type); ++n) {
        std::string text(reinterpret_cast<const char*>(type), 4);
        for (const std::uint8_t c : type) {
            if (c < 0x20 || c > 0x7e) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "0x%02x%02x%02x%02x", type[3], type[2], type[1],
                              type[0]);
                text = hex;
            }
        }
        lines += "  display chunk " + std::to_string(n) + ": type " + text + ", " +
                 std::to_string(size) + " bytes\n";
    }
    return lines.empty() ? "  display chunks: none\n" : lines;
}

std::string ToolDisplayChunks(const std::string& out) {
    const std::size_t at = out.find("  display chunk");
    return at == std::string::npos ? "missing" : out.substr(at);
}

// `info` lists the display chunks by asking the library for each number in
// turn, from the chunk it found last; it must list exactly what a walk from
// the first chunk gives for each number (a fresh record's), in the cases
// where the library's search stops or skips.
TEST(ToolFaults, InfoListsTheDisplayChunksTheLibraryFinds) {
    TempDir dir;
    const Bytes strf = BitmapHeader(4, 2, 8, 0);
    Bytes many;
    for (int i = 0; i < 300; ++i)
        many.Append(
            Chunk("DISP", Bytes::Text("MANY" + std::string(static_cast<std::size_t>(i % 3), 'x'))));
    struct Case {
        const char* name;
        Bytes file;
    };
    Bytes cut =
        AviWithTopLevel({}, {Chunk("DISP", Bytes::Text("ONE.")), Bytes::Text("DISP")}, strf);
    cut.Append(Bytes{40, 0, 0, 0, 'T', 'Y'}); // a last header whose type is cut short
    Bytes past = AviWithTopLevel({}, {ChunkDeclared("DISP", 1000, Bytes::Text("BIG!"))}, strf);
    Bytes outside = AviWithTopLevel({Chunk("DISP", Bytes::Text("IN.."))}, {}, strf);
    outside.Append(Chunk("DISP", Bytes::Text("OUT.")));                 // after the form
    outside.Append(Riff("AVIX", {Chunk("DISP", Bytes::Text("AVIX"))})); // a later form
    const Case cases[] = {
        {"none", AviWithTopLevel({}, {}, strf)},
        {"before and after the movie list, odd and empty",
         AviWithTopLevel(
             {Chunk("DISP", Bytes::Text("ODD.x")), Chunk("JUNK", Bytes::Zeros(3))},
             {Chunk("DISP", Bytes::Text("NONE")), Chunk("DISP", Bytes{8, 0, 0, 0, 1, 2})}, strf)},
        {"one too small ends the list",
         AviWithTopLevel({Chunk("DISP", Bytes::Text("A...")), Chunk("DISP", Bytes::Text("ab")),
                          Chunk("DISP", Bytes::Text("C..."))},
                         {}, strf)},
        {"a type cut short", cut},
        {"a size past the end", past},
        {"only the first form's", outside},
        {"300", AviWithTopLevel({many}, {}, strf)},
    };
    for (const Case& c : cases) {
        WriteFile(dir.File("in.avi"), c.file);
        const ToolRun run = RunZebavi({"info", dir.File("in.avi")});
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(ToolDisplayChunks(run.out), LibraryDisplayChunks(dir.File("in.avi"))) << c.name;
    }
}

// A last sound chunk whose size is garbage in its header and in idx1 (a
// writer that leaves it uninitialised: 3.6 GB in a file of a few hundred
// bytes). The library gives the index's length (negative); info counts the
// chunk as damaged and leaves it out of the stream's bytes.
TEST(ToolFaults, InfoLeavesAChunkOfImpossibleSizeOutOfItsSums) {
    TempDir dir;
    const Bytes pcm = Bytes().U16(1).U16(1).U32(8000).U32(16000).U16(2).U16(16).U16(0);
    const Bytes file = Riff(
        "AVI ",
        {List("hdrl", {Chunk("avih", MainHeader(0x10, 0, 1)),
                       List("strl", {Chunk("strh", StreamHeader("auds")), Chunk("strf", pcm)})}),
         List("movi", {Chunk("00wb", Pattern(10)), Chunk("00wb", Pattern(6)),
                       ChunkDeclared("00wb", 0xD6000000u, Pattern(4))}),
         Chunk("idx1", Bytes()
                           .Append(IndexEntry("00wb", 0x10, 4, 10))
                           .Append(IndexEntry("00wb", 0x10, 22, 6))
                           .Append(IndexEntry("00wb", 0x10, 36, 0xD6000000u)))});
    WriteFile(dir.File("in.avi"), file);
    MainAVIHeader main{};
    AVIFILEREC* avi = AVIOPEN(dir.File("in.avi").c_str(), MMIO_READ, &main, sizeof main);
    ASSERT_NE(avi, nullptr);
    std::int32_t length = 0;
    EXPECT_EQ(AVIGETCHUNKINFO(avi, 0, 2, &length, nullptr, nullptr), AVI_READ_OK);
    EXPECT_EQ(length, static_cast<std::int32_t>(0xD6000000u)) << "the library gives the index's";
    AVICLOSE(avi);

    const ToolRun text = RunZebavi({"info", dir.File("in.avi")});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("chunks: 2, 16 bytes (2 wb)\n    damaged: 1 chunks whose size is "
                            "larger than the file"),
              std::string::npos)
        << text.out;
    const ToolRun json = RunZebavi({"info", dir.File("in.avi"), "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(
        json.out.find(
            R"("chunks":{"count":2,"bytes":16,"kinds":{"wb":{"count":2,"bytes":16}},"damaged":1})"),
        std::string::npos)
        << json.out;
}

// An index entry that gives a frame 256 MiB in a file of 270 bytes: frames
// and sheet refuse the chunk as damaged before a buffer is sized by it. They
// run with 128 MiB of address space, in which a buffer of the entry's size
// cannot be had. (The sanitizers reserve far more address space than that.)
TEST(ToolFaults, AChunkLargerThanTheFileSizesNoBuffer) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
    TempDir dir, capture;
    const Bytes strf =
        Bytes().U32(40).U32(2).U32(2).U16(1).U16(24).U32(0).U32(16).U32(0).U32(0).U32(0).U32(0);
    const Bytes file =
        Riff("AVI ", {List("hdrl", {Chunk("avih", MainHeader(0x10, 1, 1)),
                                    List("strl", {Chunk("strh", StreamHeader("vids", "DIB ")),
                                                  Chunk("strf", strf)})}),
                      List("movi", {Chunk("00db", Pattern(16))}),
                      Chunk("idx1", IndexEntry("00db", 0x10, 4, 0x0FFFFFF0u))});
    WriteFile(dir.File("in.avi"), file);
    const std::vector<std::vector<std::string>> commands = {
        {"frames", dir.File("in.avi"), dir.File("frames")},
        {"sheet", dir.File("in.avi"), dir.File("sheet.bmp")},
    };
    for (const auto& args : commands) {
        const ToolRun run = RunInShell("ulimit -v 131072;", args, capture);
        ExpectOneLineError(run, "in.avi: chunk 0 of stream 0 is damaged or cut short", args[0]);
    }
    EXPECT_FALSE(Exists(dir.File("sheet.bmp")));
}

// A biHeight of -2^31 (whose negation overflows a 32-bit int) is
// 2^31 rows, top-down, in both outputs; the JSON keeps the raw field.
TEST(ToolFaults, InfoGivesRowsAndOrderOfEveryBiHeight) {
    TempDir dir;
    struct Case {
        std::int32_t biHeight;
        const char* text;
        const char* json;
    };
    const Case cases[] = {
        {INT32_MIN, "4x2147483648 (top-down)",
         R"("height":2147483648,"top_down":true,"bi_height":-2147483648)"},
        {-48, "4x48 (top-down)", R"("height":48,"top_down":true,"bi_height":-48)"},
        {2, "4x2, 8 bits", R"("height":2,"top_down":false,"bi_height":2)"},
    };
    for (const Case& c : cases) {
        WriteFile(dir.File("in.avi"), AviWithTopLevel({}, {}, BitmapHeader(4, c.biHeight, 8, 0)));
        const ToolRun text = RunZebavi({"info", dir.File("in.avi")});
        ASSERT_EQ(text.status, 0) << text.err;
        EXPECT_NE(text.out.find(std::string("BITMAPINFOHEADER ") + c.text), std::string::npos)
            << text.out;
        const ToolRun json = RunZebavi({"info", dir.File("in.avi"), "--json"});
        ASSERT_EQ(json.status, 0) << json.err;
        EXPECT_NE(json.out.find(c.json), std::string::npos) << json.out;
    }
}

} // namespace
} // namespace zebavi::test

namespace zebavi::test {
namespace {

// A format record whose cbSize claims more bytes than the strf
// holds is refused, not copied from beyond it (the sanitizer build sees an
// over-read as another exit status).
TEST(ToolFaults, AudioRefusesAFormatRecordThatClaimsMoreThanItHolds) {
    TempDir dir;
    struct Case {
        std::uint16_t tag;
        std::uint16_t cbSize;
        std::size_t extraHeld;
        const char* message;
    };
    const Case cases[] = {
        {0xFFFE, 22, 0, "claims 22 extra bytes (cbSize) but holds 0"},
        {0xFFFE, 6, 6, "holds 6 extra bytes, not the 22"},
        {2, 32, 4, "claims 32 extra bytes (cbSize) but holds 4"},
        {2, 0xFFFF, 0, "claims 65535 extra bytes"},
    };
    for (const Case& c : cases) {
        Bytes strf;
        strf.U16(c.tag).U16(1).U32(8000).U32(16000).U16(2).U16(16).U16(c.cbSize);
        strf.Append(Bytes::Zeros(c.extraHeld));
        const Bytes file =
            Riff("AVI ",
                 {List("hdrl",
                       {Chunk("avih", MainHeader(0x10, 1, 1)),
                        List("strl", {Chunk("strh", StreamHeader("auds")), Chunk("strf", strf)})}),
                  List("movi", {Chunk("00wb", Pattern(16))}),
                  Chunk("idx1", IndexEntry("00wb", 0x10, 4, 16))});
        WriteFile(dir.File("in.avi"), file);
        const ToolRun run = RunZebavi({"audio", dir.File("in.avi"), dir.File("out.wav")});
        ExpectOneLineError(run, c.message, std::to_string(c.tag));
        EXPECT_FALSE(Exists(dir.File("out.wav")));
    }
}

} // namespace
} // namespace zebavi::test

namespace zebavi::test {
namespace {

// What frames writes, make reads: a frame 9000 pixels wide (past
// the toolkit's 8188) goes out as a BMP and back into a movie unchanged;
// crop, which needs the toolkit, says why it refuses it.
TEST(ToolFaults, FramesWiderThanTheToolkitGoBackIntoAMovie) {
    TempDir dir;
    constexpr std::int32_t kWide = 9000;
    Bytes strf = BitmapHeader(kWide, 2, 8, 0);
    for (int i = 0; i < 256; ++i)
        strf.U8(static_cast<std::uint8_t>(i)).U8(static_cast<std::uint8_t>(255 - i)).U8(7).U8(0);
    const Bytes pixels = Pattern(2 * kWide, 3);
    WriteFile(dir.File("wide.avi"), SmallAvi(strf, pixels));
    ASSERT_EQ(RunZebavi({"frames", dir.File("wide.avi"), dir.File("frames")}).status, 0);
    const std::string bmp = dir.File("frames/frame_000000.bmp");
    const ToolRun make = RunZebavi({"make", dir.File("back.avi"), bmp});
    ASSERT_EQ(make.status, 0) << make.err;
    const Bytes back = ReadFile(dir.File("back.avi"));
    const std::string text(back.data.begin(), back.data.end());
    const std::size_t chunk = text.find("00db");
    ASSERT_NE(chunk, std::string::npos);
    EXPECT_EQ(back.U32At(chunk + 4), 2u * kWide);
    EXPECT_EQ(std::vector<std::uint8_t>(back.data.begin() + static_cast<std::ptrdiff_t>(chunk) + 8,
                                        back.data.begin() + static_cast<std::ptrdiff_t>(chunk) + 8 +
                                            2 * kWide),
              pixels.data);
    ExpectOneLineError(RunZebavi({"crop", bmp, dir.File("cut.bmp")}),
                       "crop takes bitmaps up to 8188 pixels wide", "crop");
}

} // namespace
} // namespace zebavi::test
