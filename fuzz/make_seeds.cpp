// Writes seed inputs for the fuzz targets into OUTDIR/<target>/: the small
// sample files of the damaged-file sweeps (the OpenDML one among them) and
// files written through the library's own writing functions, and patch
// lists for the OpenDML patcher. scripts/fuzz adds files made by ffmpeg.
//
//   fuzz_make_seeds OUTDIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <zebavi40.h>

#include "support/riff_builder.h"
#include "support/sample_files.h"

using namespace zebavi;

namespace {

namespace fs = std::filesystem;

void Save(const fs::path& folder, const std::string& name, const test::Bytes& bytes) {
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.bytes()),
              static_cast<std::streamsize>(bytes.size()));
}

test::Bytes Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    test::Bytes b;
    b.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return b;
}

// A file written with the library: two streams, frames and sound, plain or
// as records. Empty when the writing functions refuse.
test::Bytes Written(const fs::path& scratch, bool interleaved) {
    MainAVIHeader header{};
    header.dwMicroSecPerFrame = 40000;
    header.dwFlags = interleaved ? AVIF_ISINTERLEAVED : 0;
    header.dwStreams = 2;
    header.dwWidth = header.dwHeight = 4;
    AVIFILEREC* file = AVIOPEN(scratch.c_str(), MMIO_WRITE | MMIO_CREATE, &header, sizeof header);
    if (file == nullptr) return {};
    const test::Bytes video = test::StreamHeader("vids", "DIB ");
    const test::Bytes audio = test::StreamHeader("auds");
    test::Bytes bitmapInfo;
    bitmapInfo.U32(40).U32(4).U32(4).U16(1).U16(8).U32(0).U32(16).U32(0).U32(0).U32(0).U32(0);
    test::Bytes waveFormat;
    waveFormat.U16(1).U16(1).U32(8000).U32(8000).U16(1).U16(8).U16(0);
    AVICREATESTREAM(file, video.bytes(), static_cast<std::int32_t>(video.size()));
    AVIWRITESTREAMFORMAT(file, bitmapInfo.bytes(), static_cast<std::int32_t>(bitmapInfo.size()));
    AVICREATESTREAM(file, audio.bytes(), static_cast<std::int32_t>(audio.size()));
    AVIWRITESTREAMFORMAT(file, waveFormat.bytes(), static_cast<std::int32_t>(waveFormat.size()));
    for (int i = 0; i < 4; ++i) {
        const test::Bytes frame = test::Pattern(16, static_cast<std::uint8_t>(i * 16));
        const test::Bytes sound = test::Pattern(static_cast<std::size_t>(9 + i), 0x80);
        AVIWRITERECORD(file, 1, AVI_KIND('d', 'b'), frame.bytes(), 16, 2, AVI_KIND('w', 'b'),
                       sound.bytes(), static_cast<std::int32_t>(sound.size()));
    }
    AVICLOSE(file);
    test::Bytes bytes = Slurp(scratch);
    fs::remove(scratch);
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds OUTDIR\n");
        return 2;
    }
    const fs::path out(argv[1]);
    std::vector<std::pair<std::string, test::Bytes>> files;
    for (const test::SampleFile& sample : test::AllSamples())
        files.push_back({sample.name + ".avi", sample.bytes});
    const test::Bytes plain = Written(out / "scratch.avi", false);
    if (plain.size() != 0) files.push_back({"written-plain.avi", plain});
    const test::Bytes records = Written(out / "scratch.avi", true);
    if (records.size() != 0) files.push_back({"written-records.avi", records});
    for (const char* target : {"open_read_fuzzer", "update_fuzzer"})
        for (const auto& [name, bytes] : files)
            Save(out / target, name, bytes);
    // The OpenDML patcher: no patch; a 32-bit patch and a one-byte patch.
    Save(out / "odml_patch_fuzzer", "intact", test::Bytes{});
    Save(out / "odml_patch_fuzzer", "two-patches",
         test::Bytes().U8(1).U16(40).U32(0x7FFFFFF0u).U8(0).U16(300).U32(0x31));
    // RIFF palette forms: one data chunk; an odd chunk before it; two data chunks.
    test::Bytes logPalette;
    logPalette.U16(0x300).U16(4);
    for (int i = 0; i < 4; ++i)
        logPalette.U8(static_cast<std::uint8_t>(i * 60)).U8(7).U8(255).U8(0);
    Save(out / "palette_form_fuzzer", "one.pal",
         test::Riff("PAL ", {test::Chunk("data", logPalette)}));
    Save(out / "palette_form_fuzzer", "odd-first.pal",
         test::Riff("PAL ",
                    {test::Chunk("JUNK", test::Pattern(3)), test::Chunk("data", logPalette)}));
    Save(out / "palette_form_fuzzer", "two.pal",
         test::Riff("PAL ", {test::Chunk("data", logPalette), test::Chunk("data", logPalette)}));
    // Transfers: plausible 8-bit bitmaps, in-range rectangles, each mode.
    for (std::uint8_t mode = 0; mode < 6; ++mode) {
        test::Bytes input;
        input.U8(static_cast<std::uint8_t>(0x31 + 2 * mode)); // copy or stretch; white at 3
        for (int bitmap = 0; bitmap < 2; ++bitmap)
            input.U8(0).U16(static_cast<std::uint16_t>(16 + 8 * bitmap)).U16(12).U16(0);
        for (std::int16_t v : {-3, 2, 10, 8, 1, -1, 7, 5, 0, 0})
            input.U16(static_cast<std::uint16_t>(v));
        input.U16(mode).Append(test::Pattern(64, mode));
        Save(out / "transfer_fuzzer", "mode" + std::to_string(mode), input);
    }
    std::printf("%zu seed files\n", files.size());
    return 0;
}
