// Faults at the seams where the library meets the world, swept over its
// main paths (support/fault_sweep.h): each memory block, file open, read,
// scatter read and write failing in turn, once and from then on.
//
// Opening (idx1 with relative or absolute offsets, records, the index
// rebuilt, the forms after the first read from their indexes or walked):
// AVIOPEN gives 0, or a record that reads, once the fault is gone, all the
// file holds; where a walk finds chunks, which a failed read or a block
// that cannot be had ends as the end of the data does, the chunks it found
// before, in order. Reading: every piece that comes back is the file's own,
// and every result one the function promises. Writing and closing (the
// scenarios of the disk-full sweep, and files that go on past the first
// form, on every system): each call gives its success or its failure
// result, and nothing fails before the fault; after a full disk every call
// fails and so does AVICLOSE; a file reported written whole reads back
// every chunk whose call succeeded; one cut short opens without repair
// once its headers are on disk, with chunks written before the fault, in
// order, and (in one form) holds only bytes of the file written without a
// fault. Repair: it fails and leaves no output, or gives the file it gives
// without a fault. Every block, handle and file is given back in every case.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>

#include <zebavi40.h>

#include "avi/write_test_hooks.h"
#include "movies/repair_file.h"
#include "platform/os/file_test_hooks.h"
#include "support/fault_sweep.h"
#include "support/library_reading.h"
#include "support/odml_builder.h"
#include "support/read_walk.h"
#include "support/riff_builder.h"
#include "support/sample_files.h"
#include "support/temp_dir.h"
#include "support/tool_error.h"

namespace zebavi::test {

namespace {

class InjectedFaults : public ::testing::Test {
  protected:
    TempDir dir_;
    std::string path_ = dir_.File("movie.avi");
};

struct NamedFile {
    std::string name;
    Bytes bytes;
    // Some of its chunks are found by a walk (the first form's without idx1,
    // the later forms'), which a read that fails, or an entry that cannot be
    // held, ends as the end of the data does: the open then gives the
    // chunks found before. An idx1 is read whole or fails the open.
    bool walked = false;
};

// RIFF 12, hdrl 12 + avih 64: movi at 88, its first chunk at 100; the idx1
// offsets count from the start of the file, as GStreamer's avimux writes
// them. With chunks of `size` bytes: large ones put the first chunk, which
// tells what the offsets count from, out of the reach of the reads that
// found idx1.
Bytes AbsoluteIndexFile(std::uint32_t size) {
    const Bytes movie =
        List("movi", {Chunk("00dc", Pattern(size, 1)), Chunk("01wb", Pattern(size, 9))});
    const Bytes index = Bytes()
                            .Append(IndexEntry("00dc", 0x10, 100, size))
                            .Append(IndexEntry("01wb", 0, 108 + size + (size & 1), size));
    return Riff("AVI ", {List("hdrl", {Chunk("avih", MainHeader())}), movie, Chunk("idx1", index)});
}

std::vector<NamedFile> FilesToOpen() {
    std::vector<NamedFile> files;
    for (const SampleFile& sample : AllSamples())
        files.push_back(
            {sample.name, sample.bytes, sample.name == "unindexed" || sample.name == "odml"});
    files.push_back({"absolute idx1", AbsoluteIndexFile(6)});
    files.push_back({"absolute idx1, large chunks", AbsoluteIndexFile(300000)});
    OdmlLayout walked = SmallOdmlLayout(); // the later forms found by walking them
    walked.standardIndexes = false;
    files.push_back({"odml walked", BuildOdml(walked).bytes.Flat(), true});
    // Chunks far apart: the walks and the index reads go to the file for
    // each header.
    OdmlLayout large;
    for (int form = 0; form < 3; ++form) {
        large.forms.emplace_back();
        for (int i = 0; i < 3; ++i) {
            const auto first = static_cast<std::uint8_t>(16 * form + 4 * i);
            large.forms.back().push_back({"00dc", Pattern(100000 + 2 * i, first)});
            large.forms.back().push_back({"01wb", Pattern(7, first)});
        }
    }
    files.push_back({"odml, large chunks", BuildOdml(large).bytes.Flat(), true});
    large.standardIndexes = false;
    files.push_back({"odml walked, large chunks", BuildOdml(large).bytes.Flat(), true});
    return files;
}

// AVIOPEN alone under each fault; the record it gives is read once the
// fault is gone.
TEST_F(InjectedFaults, OpeningFailsOrGivesARecordThatReadsTheFile) {
    for (const NamedFile& f : FilesToOpen()) {
        WriteFile(path_, f.bytes);
        const LibraryReading expected = ReadThroughLibrary(path_);
        ASSERT_TRUE(expected.opened) << f.name;
        MainAVIHeader header{};
        AVIFILEREC* file = nullptr;
        FaultSweep(f.name)
            .Faults(ReadingFaults())
            .Body([&] { file = AVIOPEN(path_.c_str(), MMIO_READ, &header, sizeof header); })
            .Check([&](const FaultCase& c) {
                if (!c.met || c.fault == Fault::kOpen) {
                    EXPECT_EQ(file != nullptr, !c.met);
                }
                if (file == nullptr) return;
                const LibraryReading reading = ReadOpenFile(file);
                EXPECT_EQ(AVICLOSE(file), AVI_WRITE_OK);
                if (f.walked) { // what it gives is the file's, in order
                    EXPECT_EQ(MissingPiece(reading, expected), "");
                } else {
                    EXPECT_TRUE(reading.lanes == expected.lanes)
                        << "missing: " << MissingPiece(expected, reading);
                }
            })
            .Run();
    }
}

// The whole walk of the reading functions under each fault: what comes back
// is the file's own, and a failed read gives a failure result.
TEST_F(InjectedFaults, ReadingGivesTheFilesOwnBytesOrAFailureResult) {
    for (const NamedFile& f : FilesToOpen()) {
        WriteFile(path_, f.bytes);
        const ReadWalk expected = WalkFile(path_.c_str(), f.bytes.bytes(), f.bytes.size());
        ASSERT_TRUE(expected.opened) << f.name;
        ReadWalk walk;
        FaultSweep(f.name)
            .Faults(ReadingFaults())
            .Body([&] { walk = WalkFile(path_.c_str(), f.bytes.bytes(), f.bytes.size()); })
            .Check([&](const FaultCase& c) {
                EXPECT_EQ(walk.fault, "");
                EXPECT_LE(walk.chunks, expected.chunks);
                EXPECT_LE(walk.sounds, expected.sounds);
                EXPECT_LE(walk.displayChunks, expected.displayChunks);
                if (!c.met) {
                    EXPECT_EQ(walk.chunks, expected.chunks);
                    EXPECT_EQ(walk.sounds, expected.sounds);
                    EXPECT_EQ(walk.displayChunks, expected.displayChunks);
                }
            })
            .Run();
    }
}

// What writing a file gave, call by call.
struct Writing {
    bool opened = false;
    std::vector<int> results;
    std::vector<std::uint64_t> writesAfter; // writes made when each call returned
    int closed = -1;                        // AVICLOSE's result
};

// The scenarios of the disk-full sweep (disk_full_sweep_test.cpp), here on
// every system: chunks that the buffer holds until AVICLOSE, records that
// flush it on the way, chunks larger than the buffer that go straight to
// the file; and files that go on past the first form, with small form
// limits (64 KiB, then 48 KiB a form), in plain chunks and in records.
struct Scenario {
    const char* name;
    int frames;
    std::int32_t frameSize;
    std::int32_t soundSize; // 0: no records, each frame alone
    bool laterForms = false;
    [[nodiscard]] bool Interleaved() const { return soundSize != 0; }
};

const Scenario kScenarios[] = {
    {"small chunks", 24, 1500, 0},
    {"records", 10, 60000, 1001},
    {"large chunks", 6, 300000, 0},
    {"later forms", 120, 2305, 0, true},
    {"later forms, records", 120, 2304, 321, true},
};

using Streams = std::vector<std::vector<std::string>>; // [stream][n]: each chunk's data

// The calls of a scenario, each frame's bytes its own, and what the streams
// read back after them.
class ScenarioWriter {
  public:
    explicit ScenarioWriter(const Scenario& s) : s_(s), format_(Pattern(1064, 3)) {
        for (int i = 0; i < s.frames; ++i) {
            const auto first = static_cast<std::uint8_t>(9 + i);
            frames_.push_back(Piece(Pattern(static_cast<std::size_t>(FrameSize(i)), first)));
            sounds_.push_back(Piece(Pattern(static_cast<std::size_t>(s.soundSize), first)));
        }
    }

    // AVIOPEN and the calls before AVICLOSE; null when AVIOPEN failed.
    AVIFILEREC* Open(const std::string& path, Writing& w) const {
        MainAVIHeader header{};
        header.dwFlags = s_.Interleaved() ? AVIF_ISINTERLEAVED : 0;
        header.dwStreams = 2;
        AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_WRITE | MMIO_CREATE, &header, sizeof header);
        w.opened = file != nullptr;
        if (file == nullptr) return nullptr;
        const Bytes video = StreamHeader("vids");
        const Bytes audio = StreamHeader("auds");
        const auto record = [&](int result) {
            w.results.push_back(result);
            w.writesAfter.push_back(os::FileFaultsSoFar().calls);
        };
        record(AVICREATESTREAM(file, video.bytes(), 56));
        record(AVIWRITESTREAMFORMAT(file, format_.bytes(), 1064));
        record(AVICREATESTREAM(file, audio.bytes(), 56));
        record(AVIWRITESTREAMFORMAT(file, format_.bytes(), 18));
        for (int i = 0; i < s_.frames; ++i) {
            const std::string& frame = frames_[static_cast<std::size_t>(i)];
            const std::string& sound = sounds_[static_cast<std::size_t>(i)];
            record(s_.Interleaved()
                       ? AVIWRITERECORD(file, 1, AVI_KIND('d', 'b'), frame.data(), FrameSize(i), 2,
                                        AVI_KIND('w', 'b'), sound.data(), s_.soundSize)
                       : AVIWRITETOSTREAM(file, 1 + i % 2, AVI_KIND('d', 'b'), frame.data(),
                                          FrameSize(i)));
        }
        return file;
    }

    Writing Write(const std::string& path) const {
        Writing w;
        AVIFILEREC* file = Open(path, w);
        if (file != nullptr) w.closed = AVICLOSE(file);
        return w;
    }

    [[nodiscard]] bool LaterForms() const { return s_.laterForms; }

    // The result of call i when it succeeds, and when it fails.
    static int Success(int i) { return i == 0 ? 1 : i == 2 ? 2 : AVI_WRITE_OK; }
    static int Failure(int i) { return i == 0 || i == 2 ? 0 : AVI_WRITE_FAILED; }

    // The chunks of the calls that succeeded.
    [[nodiscard]] Streams Expected(const std::vector<int>& results) const {
        Streams streams(2);
        for (int i = 0; i < s_.frames; ++i) {
            const auto k = static_cast<std::size_t>(i);
            if (results[4 + k] != AVI_WRITE_OK) continue;
            if (s_.Interleaved()) {
                streams[0].push_back(frames_[k]);
                streams[1].push_back(sounds_[k]);
            } else {
                streams[k % 2].push_back(frames_[k]);
            }
        }
        return streams;
    }

  private:
    [[nodiscard]] std::int32_t FrameSize(int i) const {
        return s_.Interleaved() ? s_.frameSize : s_.frameSize - i % 2;
    }
    static std::string Piece(const Bytes& b) {
        return std::string(reinterpret_cast<const char*>(b.bytes()), b.size());
    }

    Scenario s_;
    Bytes format_;
    std::vector<std::string> frames_, sounds_;
};

// Small form limits for the scenarios past the first form, while it lives.
class FormLimits {
  public:
    explicit FormLimits(bool small) {
        if (small) avi::SetFormLimitsForTests(64 * 1024, 48 * 1024);
    }
    ~FormLimits() { avi::SetFormLimitsForTests(0, 0); }
    FormLimits(const FormLimits&) = delete;
    FormLimits& operator=(const FormLimits&) = delete;
};

// The chunks of streams 0 and 1 as AVIGETCHUNK gives them; nothing when the
// file does not open.
std::optional<Streams> ReadBack(const std::string& path) {
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_READ, &header, sizeof header);
    if (file == nullptr) return std::nullopt;
    Streams streams(2);
    for (std::uint16_t s = 0; s < 2; ++s) {
        for (std::int32_t n = 0;; ++n) {
            std::int32_t length = 0;
            if (AVIGETCHUNKINFO(file, s, n, &length, nullptr, nullptr) != AVI_READ_OK) break;
            std::string data(static_cast<std::size_t>(std::max(length, 0)), '\0');
            if (AVIGETCHUNK(file, s, n, data.data(), length) != AVI_READ_OK) data = "unread";
            streams[s].push_back(data);
        }
    }
    EXPECT_EQ(AVICLOSE(file), AVI_WRITE_OK);
    return streams;
}

// True when each stream of `part` is that of `whole` with chunks left out
// (with `prefix`, only at its end), the rest in order.
bool InOrderWithin(const Streams& part, const Streams& whole, bool prefix) {
    for (std::size_t s = 0; s < part.size(); ++s) {
        std::size_t at = 0;
        for (const std::string& chunk : part[s]) {
            while (at < whole[s].size() && whole[s][at] != chunk) {
                if (prefix) return false;
                ++at;
            }
            if (at == whole[s].size()) return false;
            ++at;
        }
    }
    return true;
}

// The offsets of the size fields written after their chunk's data (form,
// lists, stream headers): bytes a file cut short may hold otherwise.
std::vector<std::size_t> SettledFields(const Bytes& b, std::size_t begin, std::size_t end) {
    std::vector<std::size_t> settled;
    for (std::size_t at = begin; at + 8 <= end;) {
        const std::string id = b.FourCCAt(at);
        const std::size_t size = b.U32At(at + 4);
        const std::size_t next = std::min(end, at + 8 + size + (size & 1));
        if (id == "RIFF" || id == "LIST" || id == "strh") settled.push_back(at + 4);
        if (id == "RIFF" || id == "LIST") {
            const std::vector<std::size_t> inner = SettledFields(b, at + 12, next);
            settled.insert(settled.end(), inner.begin(), inner.end());
        }
        at = next;
    }
    return settled;
}

// What a case of writing must show, given the fault-free run.
void CheckWriting(const FaultCase& c, const ScenarioWriter& writer, const Writing& reference,
                  const Bytes& expected, const Writing& w, const std::string& path) {
    if (!w.opened) { // 0: no memory for the record, or the file could not be made
        EXPECT_TRUE(c.met && (c.fault == Fault::kMemory || c.fault == Fault::kOpen));
        return;
    }
    ASSERT_EQ(w.results.size(), reference.results.size());
    int firstFailure = -1;
    for (std::size_t i = 0; i < w.results.size(); ++i) {
        const int n = static_cast<int>(i);
        if (w.results[i] == ScenarioWriter::Success(n)) {
            if (c.fault == Fault::kWrite) {
                EXPECT_EQ(firstFailure, -1) << "call " << n << " after a full disk";
            }
            continue;
        }
        EXPECT_EQ(w.results[i], ScenarioWriter::Failure(n)) << "call " << n;
        if (firstFailure < 0) firstFailure = n;
    }
    if (!c.met) {
        EXPECT_EQ(firstFailure, -1);
        EXPECT_EQ(w.closed, AVI_WRITE_OK);
        EXPECT_EQ(ReadFile(path).data, expected.data);
        return;
    }
    const Streams written = writer.Expected(w.results);
    if (c.fault == Fault::kWrite) {
        // Nothing fails before the write that failed was made; the host is
        // told, at the latest by AVICLOSE.
        if (firstFailure >= 0) {
            EXPECT_GT(reference.writesAfter[static_cast<std::size_t>(firstFailure)],
                      static_cast<std::uint64_t>(c.successes));
        }
        EXPECT_EQ(w.closed, AVI_WRITE_FAILED);
    }
    const std::optional<Streams> read = ReadBack(path);
    if (w.closed == AVI_WRITE_OK) {
        // Written whole: every chunk whose call succeeded reads back, in order.
        EXPECT_TRUE(read.has_value()) << "a file written whole does not open";
        if (read) {
            EXPECT_EQ(*read, written);
        }
        return;
    }
    EXPECT_EQ(w.closed, AVI_WRITE_FAILED);
    const Bytes left = ReadFile(path);
    // Cut short, its sizes on disk are sound: once its headers are there it
    // opens without repair, with chunks written before the fault, in order.
    if (left.size() >= 2048) {
        EXPECT_TRUE(read.has_value()) << left.size() << " bytes on disk";
    }
    if (read) {
        EXPECT_TRUE(InOrderWithin(*read, written, c.fault == Fault::kWrite))
            << (*read)[0].size() << " and " << (*read)[1].size() << " chunks";
    }
    if (c.fault == Fault::kWrite && !writer.LaterForms()) {
        // What reached the file is the fault-free file's, but for the sizes
        // settled later.
        ASSERT_LE(left.size(), expected.size());
        const std::vector<std::size_t> settled = SettledFields(expected, 0, expected.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (left.data[i] == expected.data[i]) continue;
            const bool isSettled = std::any_of(settled.begin(), settled.end(),
                                               [&](std::size_t f) { return i >= f && i < f + 4; });
            ASSERT_TRUE(isSettled) << "byte " << i << " differs";
        }
    }
    const ReadWalk walk = WalkFile(path.c_str(), left.bytes(), left.size());
    EXPECT_EQ(walk.fault, "");
}

// The whole writing of a file, AVIOPEN to AVICLOSE, under each fault.
TEST_F(InjectedFaults, WritingGivesItsResultsAndAFileReadBackOrReportedCut) {
    for (const Scenario& s : kScenarios) {
        const FormLimits limits(s.laterForms);
        const ScenarioWriter writer(s);
        os::FileSetFailAfter(os::FileCall::kWrite, std::numeric_limits<long>::max(), true);
        const Writing reference = writer.Write(path_);
        os::FileSetFailAfter(os::FileCall::kWrite, -1, false);
        ASSERT_EQ(reference.closed, AVI_WRITE_OK) << s.name;
        const Bytes expected = ReadFile(path_);
        const std::string text(expected.data.begin(), expected.data.end());
        ASSERT_EQ(text.find("AVIX") != std::string::npos, s.laterForms) << s.name;
        Writing w;
        FaultSweep(s.name)
            .Body([&] { w = writer.Write(path_); })
            .Check(
                [&](const FaultCase& c) { CheckWriting(c, writer, reference, expected, w, path_); })
            .Run();
    }
}

// AVICLOSE alone: the movie list, idx1, the sizes, and past the first form
// the last form's indexes and the header list with the super indexes, each
// failing in turn; 2 whenever one could not be written, and everything
// released either way.
TEST_F(InjectedFaults, ClosingGivesTwoWhenAnyOfItsWritesFails) {
    for (const Scenario& s : kScenarios) {
        const FormLimits limits(s.laterForms);
        const ScenarioWriter writer(s);
        const Writing reference = writer.Write(path_);
        ASSERT_EQ(reference.closed, AVI_WRITE_OK) << s.name;
        const Bytes expected = ReadFile(path_);
        AVIFILEREC* file = nullptr;
        Writing w;
        FaultSweep(s.name)
            .Prepare([&] {
                w = Writing{};
                file = writer.Open(path_, w);
            })
            .Body([&] { w.closed = AVICLOSE(file); })
            .Check([&](const FaultCase& c) {
                if (c.fault == Fault::kWrite && c.met) {
                    EXPECT_EQ(w.closed, AVI_WRITE_FAILED);
                }
                if (!c.met) {
                    EXPECT_EQ(w.closed, AVI_WRITE_OK);
                }
                CheckWriting(c, writer, reference, expected, w, path_);
            })
            .Run();
    }
}

// The names in the folder: a repair that fails leaves no temporary file.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The tool's repair in-process (tool::RepairFile): its input and output go
// through the standard library, its check that the result opens through
// AVIOPEN, where the faults strike. A repair that fails writes nothing (the
// input repaired in place stays as it was); one that succeeds gives the
// file it gives without a fault.
TEST_F(InjectedFaults, RepairFailsWithoutOutputOrGivesItsFile) {
    const Bytes plain = PlainSample().bytes;
    Bytes cut = plain;
    cut.data.resize(plain.size() * 3 / 5);
    Bytes trailing = plain;
    trailing.Append(Bytes::Text("xyz"));
    const std::string input = dir_.File("damaged.avi");
    for (const bool inPlace : {false, true}) {
        for (const NamedFile& f : {NamedFile{"cut in its movie list", cut},
                                   NamedFile{"bytes after a finished form", trailing},
                                   NamedFile{"odml", OdmlSample().bytes}}) {
            const std::string output = inPlace ? input : path_;
            WriteFile(input, f.bytes);
            (void)tool::RepairFile(input, output);
            const Bytes expected = ReadFile(output);
            std::string error;
            FaultSweep(f.name + (inPlace ? ", in place" : ""))
                .Prepare([&] {
                    WriteFile(input, f.bytes);
                    std::filesystem::remove(path_);
                })
                .Body([&] {
                    error.clear();
                    try {
                        (void)tool::RepairFile(input, output);
                    } catch (const tool::ToolError& e) {
                        error = e.what();
                    }
                })
                .Check([&](const FaultCase& c) {
                    if (!c.met) {
                        EXPECT_EQ(error, "");
                    }
                    if (error.empty()) {
                        EXPECT_EQ(ReadFile(output).data, expected.data);
                        return;
                    }
                    EXPECT_EQ(ReadFile(input).data, f.bytes.data) << error;
                    EXPECT_EQ(FolderNames(dir_.path()), std::vector<std::string>{"damaged.avi"})
                        << error;
                })
                .Run();
        }
    }
}

} // namespace

} // namespace zebavi::test
