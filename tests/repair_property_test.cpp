// zebavi repair over damaged variants of a few written files: cut at every
// offset (or, in the larger file, at every chunk boundary and the offsets
// around it), each byte of every chunk and list header changed four ways,
// and bytes after a finished form. For each, repair either says it could
// not, or leaves a file that
//   (a) opens through AVIOPEN,
//   (b) gives everything the library read from the damaged file, where that
//       opened: every chunk of every stream, the stream descriptions and the
//       display chunks, each in order,
//   (c) a second repair leaves byte for byte as it is, and
//   (d) ends on an even offset, with a form size that matches it.
// Repair runs in-process (the tool's RepairFile), in memory-backed storage
// where the system has it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <zebavi40.h>

#include "movies/repair_file.h"
#include "support/library_reading.h"
#include "support/sample_files.h"
#include "support/temp_dir.h"
#include "support/tool_error.h"

namespace zebavi::test {

namespace {

using test::Bytes;

struct Variant {
    std::string what;
    Bytes bytes;
};

// Chunk and list headers, anywhere in the file: [offset, offset + 8 or 12).
// A list whose size is 0 runs to the end of its parent.
void Headers(const Bytes& b, std::size_t begin, std::size_t end,
             std::vector<std::pair<std::size_t, std::size_t>>& out) {
    for (std::size_t at = begin; at + 8 <= end;) {
        const std::string id = b.FourCCAt(at);
        const bool list = id == "RIFF" || id == "LIST";
        out.push_back({at, at + (list ? 12 : 8)});
        const std::size_t size = b.U32At(at + 4);
        std::size_t next = std::min(end, at + 8 + size + (size & 1));
        if (list && size < 4) next = end; // open: writing stopped inside it
        if (list) Headers(b, at + 12, next, out);
        at = next;
    }
}

std::vector<Variant> Variants(const Bytes& file, bool everyPrefix) {
    std::vector<Variant> out;
    std::vector<std::pair<std::size_t, std::size_t>> headers;
    Headers(file, 0, file.size(), headers);
    std::vector<std::size_t> cuts;
    if (everyPrefix) {
        for (std::size_t cut = 0; cut < file.size(); ++cut)
            cuts.push_back(cut);
    } else {
        for (const auto& [begin, end] : headers)
            for (std::size_t cut : {begin - 1, begin, begin + 1, begin + 5, end, end + 3})
                if (cut < file.size()) cuts.push_back(cut);
    }
    for (std::size_t cut : cuts) {
        Variant v{"cut at " + std::to_string(cut), file};
        v.bytes.data.resize(cut);
        out.push_back(v);
    }
    for (const auto& [begin, end] : headers) {
        for (std::size_t at = begin; at < end; ++at) {
            const std::uint8_t old = file.data[at];
            for (int value : {0, old ^ 0x01, old ^ 0x80, 0xFF}) {
                if (value == old) continue;
                Variant v{"byte " + std::to_string(at) + " set to " + std::to_string(value), file};
                v.bytes.data[at] = static_cast<std::uint8_t>(value);
                out.push_back(v);
            }
        }
    }
    // After the form: a byte, zeros, a chunk cut short, a whole chunk, a later form.
    const std::vector<std::pair<std::string, Bytes>> tails = {
        {"one byte", Bytes{0x5A}},
        {"seven zeros", Bytes::Zeros(7)},
        {"a hundred zeros", Bytes::Zeros(100)},
        {"a chunk cut short", Bytes().FourCC("JUNK").U32(1000).Append(Pattern(13))},
        {"text", Bytes::Text("trailing text!")},
        {"a whole odd chunk", Chunk("JUNK", Pattern(5))},
        {"a later form", Riff("AVIX", {List("movi", {Chunk("00db", Pattern(7))})})},
    };
    for (const auto& [name, tail] : tails) {
        Variant v{"followed by " + name, file};
        v.bytes.Append(tail);
        out.push_back(v);
    }
    return out;
}

std::string ScratchFolder(const TempDir& dir) {
    if (::access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return dir.path();
}

class RepairSweep {
  public:
    explicit RepairSweep(const std::string& name) : name_(name) {
        const std::string base =
            ScratchFolder(dir_) + "/zebavi-repair-" + std::to_string(::getpid());
        damaged_ = base + "-damaged.avi";
        repaired_ = base + "-repaired.avi";
        again_ = base + "-again.avi";
    }
    ~RepairSweep() {
        for (const std::string& path : {damaged_, repaired_, again_})
            ::unlink(path.c_str());
    }

    void Check(const Variant& v) {
        WriteFile(damaged_, v.bytes);
        const LibraryReading before = ReadThroughLibrary(damaged_);
        ++cases_;
        try {
            (void)tool::RepairFile(damaged_, repaired_);
        } catch (const tool::ToolError&) {
            ++refused_;
            if (before.opened) ++refusedThoughItOpened_;
            return;
        }
        const Bytes repaired = ReadFile(repaired_);
        Expect(repaired.size() % 2 == 0, v, "(d) ends on an odd offset");
        const bool laterForm = repaired.size() > 12 && repaired.U32At(4) + 8 < repaired.size() &&
                               repaired.FourCCAt(repaired.U32At(4) + 8) == "RIFF";
        Expect(repaired.size() >= 12 && (repaired.U32At(4) + 8 == repaired.size() || laterForm), v,
               "(d) the form size does not match the file");
        const LibraryReading after = ReadThroughLibrary(repaired_);
        Expect(after.opened, v, "(a) does not open");
        if (before.opened) {
            const std::string missing = MissingPiece(before, after);
            Expect(missing.empty(), v, "(b) lost " + missing);
        }
        try {
            const tool::RepairPlan again = tool::RepairFile(repaired_, again_);
            Expect(again.changes.empty(), v,
                   "(c) a second repair changes " +
                       (again.changes.empty() ? "" : again.changes[0]));
            Expect(ReadFile(again_).data == repaired.data, v, "(c) a second repair changes bytes");
        } catch (const tool::ToolError& e) {
            Expect(false, v, std::string("(c) a second repair fails: ") + e.what());
        }
        ++repairedCount_;
    }

    void Report() const {
        std::printf("%s: %ld variants, %ld repaired, %ld refused (%ld of which opened)\n",
                    name_.c_str(), cases_, repairedCount_, refused_, refusedThoughItOpened_);
    }

    long repaired() const { return repairedCount_; }

  private:
    void Expect(bool ok, const Variant& v, const std::string& what) {
        if (ok || ++failures_ > 20) return;
        ADD_FAILURE() << name_ << ", " << v.what << ": " << what;
    }

    std::string name_;
    TempDir dir_;
    std::string damaged_, repaired_, again_;
    long cases_ = 0, repairedCount_ = 0, refused_ = 0, refusedThoughItOpened_ = 0;
    int failures_ = 0;
};

// A file written through the library: two streams, frames and odd-sized
// sound chunks, as records when interleaved.
Bytes LibraryFile(bool interleaved, bool close) {
    TempDir dir;
    const std::string path = dir.File("written.avi");
    MainAVIHeader main{};
    main.dwFlags = interleaved ? AVIF_ISINTERLEAVED : 0;
    main.dwStreams = 2;
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_WRITE | MMIO_CREATE, &main, sizeof main);
    if (file == nullptr) return {};
    const Bytes video = StreamHeader("vids", "DIB "), audio = StreamHeader("auds");
    const Bytes format = Pattern(40, 3), wave = Pattern(18, 9);
    AVICREATESTREAM(file, video.bytes(), 56);
    AVIWRITESTREAMFORMAT(file, format.bytes(), 40);
    AVICREATESTREAM(file, audio.bytes(), 56);
    AVIWRITESTREAMFORMAT(file, wave.bytes(), 18);
    for (int i = 0; i < 4; ++i) {
        const Bytes frame = Pattern(300, static_cast<std::uint8_t>(i));
        const Bytes sound =
            Pattern(41 + 2 * static_cast<std::size_t>(i), static_cast<std::uint8_t>(i + 7));
        AVIWRITERECORD(file, 1, AVI_KIND('d', 'b'), frame.bytes(), 300, 2, AVI_KIND('w', 'b'),
                       sound.bytes(), static_cast<std::int32_t>(sound.size()));
    }
    if (close) {
        AVICLOSE(file);
        return ReadFile(path);
    }
    // What a writer that stopped leaves: no idx1, and form and movie list sizes of 0.
    AVICLOSE(file);
    Bytes left = ReadFile(path);
    const std::uint32_t movie = 2036;
    left.data.resize(movie + 8 + left.U32At(movie + 4));
    for (std::size_t field : {std::size_t{4}, std::size_t{movie + 4}})
        for (int i = 0; i < 4; ++i)
            left.data[field + i] = 0;
    return left;
}

TEST(RepairProperty, EveryDamagedVariantIsRepairedIntoAFileThatOpensOrRefused) {
    struct File {
        std::string name;
        Bytes bytes;
        bool everyPrefix;
    };
    std::vector<File> files;
    for (const SampleFile& sample : AllSamples())
        files.push_back({sample.name, sample.bytes, true});
    files.push_back({"written with records", LibraryFile(true, true), false});
    files.push_back({"written in chunks, not closed", LibraryFile(false, false), false});
    long repaired = 0;
    for (const File& file : files) {
        ASSERT_FALSE(file.bytes.data.empty()) << file.name;
        RepairSweep sweep(file.name);
        for (const Variant& v : Variants(file.bytes, file.everyPrefix))
            sweep.Check(v);
        sweep.Report();
        repaired += sweep.repaired();
    }
    EXPECT_GT(repaired, 0);
}

} // namespace

} // namespace zebavi::test
