// The tool's run-length codec (tools/formats/rle_video.h) on arbitrary codes:
// decoding writes nothing outside the frame (the rows are allocated at their
// exact size, one byte per pixel, no padding, so the sanitizers see a stray
// byte), and what it decoded goes through the RLE8 encoder and back
// unchanged: as a key frame within Rle8WorstCase, and as a delta frame
// against the picture it was decoded over.
//
// Input: byte 0 the width (1 + byte % 64), byte 1 the height (1 + byte % 32),
// byte 2 bit 0 RLE4 instead of RLE8; the rest the codes.
#include <cstring>
#include <vector>

#include "formats/rle_video.h"
#include "fuzz_support.h"

using namespace zebavi;
using zebavi::fuzz::Require;

namespace {

// Decodes the codes over a copy of `under`, in a block of the frame's size.
std::vector<std::uint8_t> Decode(const tool::Bytes& codes, const std::vector<std::uint8_t>& under,
                                 std::int32_t width, std::int32_t height) {
    auto* rows = new std::uint8_t[under.size()];
    std::memcpy(rows, under.data(), under.size());
    const tool::RleDecoded decoded = tool::DecodeRle(
        codes.data(), codes.size(), false, width, height, static_cast<std::uint32_t>(width), rows);
    Require(!decoded.damaged, "the encoder's codes decode whole");
    std::vector<std::uint8_t> picture(rows, rows + under.size());
    delete[] rows;
    return picture;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::int32_t width = 1 + data[0] % 64, height = 1 + data[1] % 32;
    const bool rle4 = (data[2] & 1) != 0;
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

    // The picture before: a pattern, so that skipped pixels show.
    std::vector<std::uint8_t> before(pixels);
    for (std::size_t i = 0; i < pixels; ++i)
        before[i] = static_cast<std::uint8_t>(i * 7 + 3);
    std::vector<std::uint8_t> codes(data + 3, data + size); // exact size, too
    auto* rows = new std::uint8_t[pixels];
    std::memcpy(rows, before.data(), pixels);
    (void)tool::DecodeRle(codes.data(), codes.size(), rle4, width, height,
                          static_cast<std::uint32_t>(width), rows);
    const std::vector<std::uint8_t> frame(rows, rows + pixels);
    delete[] rows;

    tool::Bytes key;
    Require(tool::EncodeRle8(frame.data(), nullptr, width, height,
                             static_cast<std::uint32_t>(width), &key),
            "a frame without one before is a key frame");
    Require(key.size() <= tool::Rle8WorstCase(width, height), "a key frame within the bound");
    Require(Decode(key, std::vector<std::uint8_t>(pixels, 0), width, height) == frame,
            "the key frame decodes to the frame");

    tool::Bytes delta;
    const bool isKey = tool::EncodeRle8(frame.data(), before.data(), width, height,
                                        static_cast<std::uint32_t>(width), &delta);
    Require(delta.size() <= key.size() + 2, "a delta frame no larger than its key frame");
    Require(Decode(delta, isKey ? std::vector<std::uint8_t>(pixels, 0) : before, width, height) ==
                frame,
            "the delta frame decodes over the picture before to the frame");
    return 0;
}
