/*
 * Keeps one picture and updates it chunk by chunk: JPEG data goes to the JPEG decoder,
 * uncompressed rows pass through a row converter, and run-length codes are drawn over what earlier
 * frames left. Run-length frames can build on that picture, so chunks must be decoded in stream
 * order from one that stands alone. The size queries answer without decoding, and share their
 * stride rule with the decoding itself so that both accept the same chunks.
 */
#include "formats/frame_decoder.h"

#include <algorithm>

#include "formats/jpeg_tables.h"
#include "formats/png_jpeg.h"
#include "formats/rle_video.h"
#include "support/tool_error.h"

namespace zebavi::tool {

// Width and depth must be set before the rows are allocated, because RowLength() is computed from
// them.
FrameDecoder::FrameDecoder(const VideoFormat& format)
    : format_(format), convert_(RowConverterFor(format.layout)) {
    picture_.width = format.width;
    picture_.height = format.height;
    picture_.bitCount = format.WrittenBits();
    picture_.colors = format.colors;
    picture_.rows.assign(
        std::size_t{picture_.RowLength()} * static_cast<std::size_t>(picture_.height), 0);
}

void FrameDecoder::Decode(const Bytes& chunk, const std::string& where) {
    if (chunk.empty()) return;
    if (format_.coding == FrameCoding::kJpeg) {
        DecodeJpegOnto(WithHuffmanTables(chunk), &picture_, where);
        return;
    }
    // SizeSaysAlone makes the same size test; if the two differed, decoding could start at a frame
    // that needs the one before it.
    if (format_.coding == FrameCoding::kRaw || chunk.size() == UncompressedBytes()) {
        DecodeRaw(chunk, where);
        return;
    }
    const RleDecoded decoded =
        DecodeRle(chunk.data(), chunk.size(), format_.coding == FrameCoding::kRle4, picture_.width,
                  picture_.height, picture_.RowLength(), picture_.rows.data());
    // The codes have been handed the rows by now, so a throw can leave the picture partly drawn.
    if (decoded.damaged) Fail(where + ": its run-length codes run past the end of the chunk");
}

std::uint64_t FrameDecoder::UncompressedBytes() const noexcept {
    return std::uint64_t{format_.RowBytes()} * static_cast<std::uint64_t>(format_.height);
}

// Picks padded or packed rows by chunk size. With RowBytes() 12, PackedRowBytes() 9 and 2 rows, 24
// bytes are read at stride 12, but 20 bytes fall below 24 and are read at stride 9.
std::uint64_t FrameDecoder::RawStride(std::uint64_t size) const noexcept {
    const std::uint64_t stride = format_.RowBytes(); // run-length frames come here uncompressed
    return format_.packedRows && size < stride * static_cast<std::uint64_t>(format_.height)
               ? format_.PackedRowBytes()
               : stride;
}

bool FrameDecoder::SizeSaysAlone(std::uint64_t size) const noexcept {
    if (size == 0) return false;
    return format_.coding == FrameCoding::kRaw || format_.coding == FrameCoding::kJpeg ||
           size == UncompressedBytes();
}

// The size settles non-empty raw and JPEG chunks, so only run-length chunks of another size have
// their codes examined.
bool FrameDecoder::StandsAlone(const Bytes& chunk) const noexcept {
    if (SizeSaysAlone(chunk.size())) return true;
    return !chunk.empty() && format_.coding != FrameCoding::kRaw &&
           format_.coding != FrameCoding::kJpeg &&
           RleSetsEveryPixel(chunk.data(), chunk.size(), format_.coding == FrameCoding::kRle4,
                             picture_.width, picture_.height);
}

// Size 0 passes as a dropped frame.
void FrameDecoder::CheckSize(std::uint64_t size, const std::string& where) const {
    if (format_.coding == FrameCoding::kRaw && size != 0) RequireRows(size, where);
}

// Surplus bytes after the last row are accepted.
void FrameDecoder::RequireRows(std::uint64_t size, const std::string& where) const {
    const std::uint64_t bytes = RawStride(size) * static_cast<std::uint64_t>(format_.height);
    if (size < bytes)
        Fail(where + " holds " + std::to_string(size) + " bytes, not the " + std::to_string(bytes) +
             " of a " + format_.name + " frame");
}

void FrameDecoder::DecodeRaw(const Bytes& chunk, const std::string& where) {
    // This check must come first: the loop below reads every row without testing the chunk's end.
    RequireRows(chunk.size(), where);
    const std::uint64_t stride = RawStride(chunk.size());
    // With 3 rows bottom-up, stored row 0 becomes y = 2, which Row() places at the start of the
    // buffer.
    for (std::int32_t stored = 0; stored < picture_.height; ++stored) {
        // Stored row `stored` is image row `stored` when rows run top-down.
        const std::int32_t y = format_.topDown ? stored : picture_.height - 1 - stored;
        convert_(chunk.data() + static_cast<std::size_t>(stride) * static_cast<std::size_t>(stored),
                 static_cast<std::uint32_t>(picture_.width), picture_.Row(y));
    }
}

// Only colours change, so pixels already decoded show the new ones at once. The colour table must
// hold 256 entries.
void FrameDecoder::ApplyPaletteChange(const Bytes& change) {
    if (picture_.bitCount != 8 || change.size() < 4) return;
    const unsigned first = change[0];
    // With first 250 and a count byte of 0, 256 is cut to 6 by the table's end, then to 2 if the
    // chunk is 12 bytes long.
    unsigned count = change[1] == 0 ? 256 : change[1];
    count = std::min<unsigned>(count, 256 - first);
    count = std::min<unsigned>(count, static_cast<unsigned>((change.size() - 4) / 4));
    for (unsigned i = 0; i < count; ++i) {
        const std::uint8_t* entry = &change[4 + 4 * i];
        std::uint8_t* quad = &picture_.colors[4 * (first + i)];
        quad[0] = entry[2]; // blue
        quad[1] = entry[1]; // green
        quad[2] = entry[0]; // red
        quad[3] = 0;
    }
}

} // namespace zebavi::tool
