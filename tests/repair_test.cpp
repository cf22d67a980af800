// zebavi repair on files whose writing stopped part way: copies of a written
// file cut at every chunk boundary and inside chunks, and files left by a
// writer that died before AVICLOSE. The repaired file must open in the
// library with every whole chunk that had reached the disk, each reading
// back its bytes, and in ffmpeg.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zebavi40.h>

#include "support/riff_builder.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"
#include "support/written_file.h"

namespace zebavi::test {

namespace {

constexpr int kRecords = 8;
constexpr int kWidth = 40, kHeight = 75; // 8-bit: rows of 40 bytes, no padding
constexpr std::uint32_t kFrameBytes = kWidth * kHeight;

// A frame of exactly the format's size, every byte an entry of its 256-colour
// table; its first two bytes its number, so that frames differ past 256.
Bytes Frame(int i) {
    Bytes b = Pattern(kFrameBytes, static_cast<std::uint8_t>(i * 13));
    b.data[0] = static_cast<std::uint8_t>(i);
    b.data[1] = static_cast<std::uint8_t>(i >> 8);
    return b;
}
// Sound chunks of odd sizes: each is followed by a fill byte.
Bytes Sound(int i) {
    return Pattern(301 + 2 * static_cast<std::size_t>(i), static_cast<std::uint8_t>(i + 90));
}

AVIStreamHeader Header(const char* type, const char* handler, std::uint32_t rate,
                       std::uint32_t length, std::uint32_t buffer, std::uint32_t sampleSize) {
    AVIStreamHeader h{};
    std::memcpy(&h.fccType, type, 4);
    std::memcpy(&h.fccHandler, handler, 4);
    h.dwScale = 1;
    h.dwRate = rate;
    h.dwLength = length;
    h.dwSuggestedBufferSize = buffer;
    h.dwQuality = 0xFFFFFFFFu;
    h.dwSampleSize = sampleSize;
    return h;
}

// Writes up to `records` video frames and sound chunks (as records when
// interleaved); closes the file only when `close` is set. The headers are
// well formed in every field, as a writer that knows the movie fills them in
// before its first frame, and each frame is what its format says: the
// repaired files go to ffprobe, and what a peer makes of a zero rate or
// length, or of a frame of another size than its format's, is its own and
// can change with an update.
void WriteMovie(const std::string& path, bool interleaved, int records, bool close) {
    std::uint32_t soundBytes = 0, largestSound = 0;
    for (int i = 0; i < records; ++i) {
        soundBytes += static_cast<std::uint32_t>(Sound(i).size());
        largestSound = static_cast<std::uint32_t>(Sound(i).size());
    }
    MainAVIHeader header{};
    header.dwMicroSecPerFrame = 40000; // 25 frames a second
    header.dwMaxBytesPerSec = (kFrameBytes + largestSound) * 25;
    header.dwFlags = interleaved ? AVIF_ISINTERLEAVED : 0;
    header.dwTotalFrames = static_cast<std::uint32_t>(records);
    header.dwStreams = 2;
    header.dwSuggestedBufferSize = kFrameBytes + largestSound + 64;
    header.dwWidth = kWidth;
    header.dwHeight = kHeight;
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_WRITE | MMIO_CREATE, &header, sizeof header);
    ASSERT_NE(file, nullptr);
    Bytes bitmap; // an 8-bit 40 x 75 frame with 256 colours
    bitmap.U32(40).U32(kWidth).U32(kHeight).U16(1).U16(8).U32(0).U32(kFrameBytes).U32(0).U32(0);
    bitmap.U32(256).U32(0);
    for (int i = 0; i < 256; ++i)
        bitmap.U8(static_cast<std::uint8_t>(i)).U8(static_cast<std::uint8_t>(255 - i)).U8(0).U8(0);
    Bytes wave; // 8-bit mono PCM at 8000 Hz: a sample a byte
    wave.U16(1).U16(1).U32(8000).U32(8000).U16(1).U16(8).U16(0);
    AVIStreamHeader video =
        Header("vids", "DIB ", 25, static_cast<std::uint32_t>(records), kFrameBytes, 0);
    video.rcFrame.right = kWidth;
    video.rcFrame.bottom = kHeight;
    const AVIStreamHeader audio = Header("auds", "\0\0\0\0", 8000, soundBytes, largestSound, 1);
    ASSERT_EQ(AVICREATESTREAM(file, &video, sizeof video), 1);
    ASSERT_EQ(AVIWRITESTREAMFORMAT(file, bitmap.bytes(), static_cast<std::int32_t>(bitmap.size())),
              0);
    ASSERT_EQ(AVICREATESTREAM(file, &audio, sizeof audio), 2);
    ASSERT_EQ(AVIWRITESTREAMFORMAT(file, wave.bytes(), static_cast<std::int32_t>(wave.size())), 0);
    for (int i = 0; i < records; ++i) {
        const Bytes f = Frame(i), s = Sound(i);
        ASSERT_EQ(AVIWRITERECORD(file, 1, AVI_KIND('d', 'b'), f.bytes(),
                                 static_cast<std::int32_t>(f.size()), 2, AVI_KIND('w', 'b'),
                                 s.bytes(), static_cast<std::int32_t>(s.size())),
                  0);
    }
    if (close) AVICLOSE(file);
}

// How many frames and sound chunks of the reference lie whole in its first
// `length` bytes.
std::pair<int, int> WholeChunks(const Bytes& reference, std::size_t length) {
    int frames = 0, sounds = 0;
    for (const IndexRow& row : Idx1Rows(reference)) {
        if (row.flags & AVIIF_LIST) continue;
        const std::size_t end = 2044 + row.offset + 8 + row.length + (row.length & 1);
        if (end > length) continue;
        (row.id == "00db" ? frames : sounds)++;
    }
    return {frames, sounds};
}

// Opens the repaired file and reads every chunk: returns the frames and
// sound chunks that read back the bytes written; {-1, -1} when it does not open.
std::pair<int, int> ReadBack(const std::string& path) {
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_READ, &header, sizeof header);
    if (file == nullptr) return {-1, -1};
    int counts[2] = {0, 0};
    for (std::uint16_t stream = 0; stream < 2; ++stream) {
        for (int n = 0;; ++n) {
            std::int32_t length = 0;
            if (AVIGETCHUNKINFO(file, stream, n, &length, nullptr, nullptr) != 1) break;
            const Bytes expected = stream == 0 ? Frame(n) : Sound(n);
            std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
            if (length == static_cast<std::int32_t>(expected.size()) &&
                AVIGETCHUNK(file, stream, n, data.data(), length) == 1 &&
                std::memcmp(data.data(), expected.bytes(), data.size()) == 0)
                ++counts[stream];
        }
    }
    AVICLOSE(file);
    return {counts[0], counts[1]};
}

// ffmpeg's count of decoded video frames, or -1 when it refuses the file.
int FfmpegFrames(const std::string& path) {
    const std::string out = CommandOutput(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
        "-of csv=p=0 '" +
        path + "' 2>/dev/null");
    if (out.empty()) return -1;
    return std::atoi(out.c_str());
}

// Offsets at which a chunk or record begins, anywhere in the file.
void Boundaries(const Bytes& b, std::size_t begin, std::size_t end, std::vector<std::size_t>& out) {
    for (std::size_t at = begin; at + 8 <= end;) {
        out.push_back(at);
        const std::size_t size = b.U32At(at + 4);
        const std::size_t next = std::min(end, at + 8 + size + (size & 1));
        const std::string id = b.FourCCAt(at);
        if (id == "RIFF" || id == "LIST") Boundaries(b, at + 12, next, out);
        at = next;
    }
}

TEST(Repair, CopiesCutAtEveryChunkBoundaryOpenWithEveryWholeChunk) {
    const bool ffmpeg = HaveTool("ffprobe");
    for (bool interleaved : {false, true}) {
        TempDir dir;
        const std::string whole = dir.File("whole.avi");
        WriteMovie(whole, interleaved, kRecords, true);
        const Bytes reference = ReadFile(whole);
        std::vector<std::size_t> cuts;
        Boundaries(reference, 0, reference.size(), cuts);
        const std::size_t boundaries = cuts.size();
        for (std::size_t i = 0; i < boundaries; ++i) // inside a header and inside the data
            for (std::size_t into : {std::size_t{5}, std::size_t{100}})
                if (cuts[i] + into < reference.size()) cuts.push_back(cuts[i] + into);
        int checkedInFfmpeg = 0;
        for (std::size_t cut : cuts) {
            const std::string what =
                std::string(interleaved ? "records" : "chunks") + " cut at " + std::to_string(cut);
            Bytes copy = reference;
            copy.data.resize(cut);
            const std::string damaged = dir.File("cut.avi");
            const std::string repaired = dir.File("repaired.avi");
            WriteFile(damaged, copy);
            const ToolRun run = RunZebavi({"repair", damaged, "-o", repaired});
            if (cut < 12 + 12 + 8 + 56) { // no whole main header: nothing to repair from
                EXPECT_NE(run.status, 0) << what;
                continue;
            }
            ASSERT_EQ(run.status, 0) << what << ": " << run.err;
            const auto expected = WholeChunks(reference, cut);
            EXPECT_EQ(ReadBack(repaired), expected) << what;
            // ffmpeg at a few cuts, including the last ones.
            if (ffmpeg && expected.first > 0 && (cut % 7 == 0 || cut + 4000 > reference.size())) {
                EXPECT_EQ(FfmpegFrames(repaired), expected.first) << what;
                ++checkedInFfmpeg;
            }
        }
        if (ffmpeg) {
            EXPECT_GT(checkedInFfmpeg, 0);
        }
        std::printf("%s: %zu cuts repaired\n", interleaved ? "records" : "chunks", cuts.size());
    }
}

TEST(Repair, FilesLeftByAWriterThatDiedOpenWithWhatReachedTheDisk) {
    // Records of about 3.3 KiB: the 256 KiB buffer goes out every ~78
    // records, so a writer that dies leaves its flushed windows on disk and
    // loses the rest. The header part goes out when the movie data begins:
    // even one record that never left the buffer leaves a file that opens.
    TempDir dir;
    const std::string path = dir.File("died.avi");
    const std::string whole = dir.File("whole.avi");
    for (int records : {1, 80, 200, 330}) {
        WriteMovie(whole, true, records, true);
        const Bytes reference = ReadFile(whole);
        const pid_t child = fork();
        if (child == 0) {
            WriteMovie(path, true, records, false);
            _exit(0); // no AVICLOSE: what is still buffered is lost
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        const Bytes left = ReadFile(path);
        ASSERT_GE(left.size(), 2048u) << records << " records";
        // Without repair, the whole records on disk; a frame whose record is
        // cut short is left out with it.
        const auto before = ReadBack(path);
        const auto expected = WholeChunks(reference, left.size());
        EXPECT_EQ(before.second, expected.second) << records << " records";
        EXPECT_GE(before.first, expected.first - 1) << records << " records";
        EXPECT_LE(before.first, expected.first) << records << " records";
        const ToolRun run = RunZebavi({"repair", path});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadBack(path), expected) << records << " records";
        if (HaveTool("ffprobe") && expected.first > 0) {
            EXPECT_EQ(FfmpegFrames(path), expected.first) << records << " records";
        }
    }
}

TEST(Repair, FinishedFileIsLeftAsItIs) {
    TempDir dir;
    const std::string path = dir.File("whole.avi");
    WriteMovie(path, false, 3, true);
    const Bytes before = test::ReadFile(path);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    const ino_t file = status.st_ino;
    const test::ToolRun run = test::RunZebavi({"repair", path});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("nothing to repair"), std::string::npos) << run.out;
    EXPECT_EQ(test::ReadFile(path).data, before.data);
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_ino, file); // not written again
}

TEST(Repair, NotAnAviFileIsRefusedAndLeftAlone) {
    TempDir dir;
    const std::string path = dir.File("text.avi");
    WriteFile(path, Bytes::Text("hello, world"));
    const ToolRun run = RunZebavi({"repair", path, "-o", dir.File("out.avi")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("not an AVI file"), std::string::npos) << run.err;
    EXPECT_EQ(FilesIn(dir.path()).size(), 1u);
}

} // namespace

} // namespace zebavi::test
