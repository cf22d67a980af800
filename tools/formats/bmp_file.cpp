/*
 * Turns BMP files into an in-memory image of 8 or 24 bits with bottom-up rows, and such images
 * back into BMP files. Decoding has two steps that share a BmpLayout: the header step validates
 * the file, sets the image's size, depth and colours and records how the rows are stored, and the
 * row step then relies on those checks to expand, flip or run-length decode the pixels. Encoding
 * builds the headers and colour table from the image and puts its rows behind them unchanged.
 */
#include "formats/bmp_file.h"

#include <cstring>

#include "formats/bitmap_info.h"
#include "formats/pixel_formats.h"
#include "formats/rle_video.h"
#include "support/atomic_output.h"
#include "support/file_bytes.h"
#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

constexpr std::size_t kFileHeaderSize = 14;

} // namespace

// Checks everything the row step later takes for granted and leaves image->rows untouched. The
// size, depth and colours are set before the last checks, so a failure there leaves the image
// partly changed.
BmpLayout DecodeBmpHeaders(const Bytes& file, const std::string& name, Image* image) {
    // 54 bytes at least, which also keeps the fixed reads at offsets 10 and 14 inside the file.
    if (file.size() < kFileHeaderSize + kBitmapInfoHeaderSize || file[0] != 'B' || file[1] != 'M')
        Fail(name + ": not a BMP file");
    const std::uint32_t pixelOffset = GetLE32(&file[10]);
    const std::uint32_t infoSize = GetLE32(&file[14]);
    BITMAPINFOHEADER info{};
    // Bounding infoSize here keeps the end of the info header within the file, so the subtraction
    // that measures the colour table further down cannot wrap.
    if (infoSize > file.size() - kFileHeaderSize ||
        !DecodeBitmapInfoHeader(&file[kFileHeaderSize], file.size() - kFileHeaderSize, &info))
        Fail(name + ": unsupported BMP header (" + std::to_string(infoSize) + " bytes)");
    const std::int32_t width = info.biWidth;
    const std::int32_t rawHeight = info.biHeight;
    const std::uint16_t bitCount = info.biBitCount;
    const std::uint32_t compression = info.biCompression;
    const std::uint32_t clrUsed = info.biClrUsed;

    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
        Fail(name + ": unsupported BMP depth of " + std::to_string(bitCount) +
             " bits (1, 4, 8 and 24 are read)");
    // BI_RGB, and the run-length codes for the depths they belong to.
    const bool rle = (compression == 1 && bitCount == 8) || (compression == 2 && bitCount == 4);
    if (compression != 0 && !rle)
        Fail(name + ": unsupported BMP compression " + std::to_string(compression) + " for " +
             std::to_string(bitCount) + " bits");
    if (rle && rawHeight < 0) Fail(name + ": a run-length encoded BMP cannot be top-down");
    // These bounds must hold before the height is negated below: INT32_MIN has no positive
    // counterpart in 32 bits.
    if (rawHeight == INT32_MIN || width <= 0 || width > kMaxImageSide || rawHeight == 0 ||
        rawHeight > kMaxImageSide || rawHeight < -kMaxImageSide)
        Fail(name + ": unsupported BMP size " + std::to_string(width) + "x" +
             std::to_string(rawHeight));
    const bool topDown = rawHeight < 0;
    const std::int32_t height = topDown ? -rawHeight : rawHeight;
    // The limit applies to the decoded rows, not the stored ones: 1 and 4 bits per pixel grow to
    // 8, so a 1-bit image takes about eight times its stored size. The product is taken in 64 bits
    // so that it cannot overflow.
    const std::uint64_t rowsBytes =
        std::uint64_t{Image::RowLengthFor(width, bitCount == 24 ? 24 : 8)} *
        static_cast<std::uint64_t>(height);
    if (rowsBytes > kMaxImageBytes)
        Fail(name + ": the BMP is " + std::to_string(width) + "x" + std::to_string(height) +
             ", more than the 1 GiB of pixels the tool reads");

    image->width = width;
    image->height = height;
    image->bitCount = bitCount == 24 ? 24 : 8;
    image->colors.clear();

    // The colour table follows the info header; the file's pixel offset may
    // leave room for more or fewer entries than the header claims.
    if (bitCount <= 8) {
        const std::uint32_t maxColors = 1u << bitCount;
        // A count of 0 means the full table for the depth, for example 16 entries at 4 bits.
        const std::uint32_t colors = clrUsed == 0 ? maxColors : clrUsed;
        if (colors > maxColors)
            Fail(name + ": the colour table claims " + std::to_string(colors) + " entries");
        const std::size_t tableStart = kFileHeaderSize + infoSize;
        if (std::size_t{colors} * 4 > file.size() - tableStart)
            Fail(name + ": the colour table is cut short");
        // The table is filled up to 256 entries whatever the file holds, so a pixel index beyond
        // the file's own colours finds black instead of running off the end.
        image->colors.assign(256 * 4, 0);
        std::memcpy(image->colors.data(), &file[tableStart], std::size_t{colors} * 4);
        // The fourth byte of an RGBQUAD is reserved; clearing it makes the decoded colours
        // independent of what the file has there.
        for (std::size_t i = 0; i < 256; ++i)
            image->colors[i * 4 + 3] = 0;
    }

    BmpLayout layout;
    layout.pixelOffset = pixelOffset;
    layout.bitCount = bitCount;
    layout.rle = rle;
    layout.rle4 = compression == 2;
    layout.topDown = topDown;
    // Uses the file's depth, not the image's: 10 pixels at 4 bits take 5 bytes, padded to 8 in the
    // file, but 12 once decoded to 8 bits.
    layout.storedRow = Image::RowLengthFor(width, bitCount);
    if (pixelOffset > file.size()) Fail(name + ": the pixel rows are cut short");
    // The offset was checked first, so the subtraction cannot wrap. Run-length data has no size
    // known in advance, so its completeness is judged while decoding.
    if (!rle && layout.storedRow * static_cast<std::uint64_t>(height) > file.size() - pixelOffset)
        Fail(name + ": the pixel rows are cut short");
    return layout;
}

// Tells whether the file's rows already have the decoded form. At 8 bits a width of 8 gives 64
// bits and qualifies, while a width of 6 gives 48, which leaves 16 over and does not.
bool RowsAsStored(const BmpLayout& layout, const Image& image) noexcept {
    // Rows that end on a 4-byte boundary have no fill bytes, which the
    // decoded image holds as 0 whatever the file holds there.
    return !layout.rle && !layout.topDown && (layout.bitCount == 8 || layout.bitCount == 24) &&
           static_cast<std::uint64_t>(image.width) * layout.bitCount % 32 == 0;
}

// The layout and image must come from DecodeBmpHeaders on this same file, because the row offsets
// are not checked again here.
void DecodeBmpRows(const Bytes& file, const BmpLayout& layout, const std::string& name,
                   Image* image) {
    const std::int32_t width = image->width;
    const std::int32_t height = image->height;
    const std::uint32_t dstRow = image->RowLength();
    const std::size_t rowsBytes = std::size_t{dstRow} * static_cast<std::size_t>(height);
    if (layout.rle) {
        // Zeroed first, so pixels that the run-length code skips or never reaches are index 0.
        image->rows.assign(rowsBytes, 0);
        // Cut short after a whole row, the rows decoded stand.
        const RleDecoded decoded =
            DecodeRle(&file[layout.pixelOffset], file.size() - layout.pixelOffset, layout.rle4,
                      width, height, dstRow, image->rows.data());
        if (decoded.damaged || !(decoded.endMark || decoded.pastFirstRow))
            Fail(name + ": the run-length encoded pixels are damaged");
        return;
    }
    // Every byte of each row is written below: a buffer of the same size is
    // reused as it is.
    image->rows.resize(rowsBytes);
    // Bytes of a row that hold pixels, rounded up: 5 pixels at 24 bits give 15, and the one byte
    // left of the 16-byte row is cleared after conversion.
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(
        (std::uint64_t{static_cast<std::uint32_t>(width)} * image->bitCount + 7) / 8);
    const RowConverter convert = RowConverterFor(layout.bitCount == 1   ? PixelLayout::kPal1
                                                 : layout.bitCount == 4 ? PixelLayout::kPal4
                                                 : layout.bitCount == 8 ? PixelLayout::kPal8
                                                                        : PixelLayout::kBgr24);
    const std::uint64_t srcRow = layout.storedRow;
    for (std::int32_t stored = 0; stored < height; ++stored) {
        const std::uint8_t* src =
            &file[layout.pixelOffset + static_cast<std::size_t>(stored) * srcRow];
        // Stored row `stored` is the bottom-up row of the same number unless
        // the file stores its rows top-down.
        const std::int32_t bottomUp = layout.topDown ? height - 1 - stored : stored;
        // With 3 top-down rows, stored row 0 goes to row 2 and stored row 2 to row 0.
        std::uint8_t* dst = image->rows.data() + static_cast<std::size_t>(bottomUp) * dstRow;
        convert(src, static_cast<std::uint32_t>(width), dst);
        std::memset(dst + pixelBytes, 0, dstRow - pixelBytes);
    }
}

Image DecodeBmp(const Bytes& file, const std::string& name) {
    Image image;
    const BmpLayout layout = DecodeBmpHeaders(file, name, &image);
    DecodeBmpRows(file, layout, name, &image);
    return image;
}

Image ReadBmpFile(const std::string& path) {
    return DecodeBmp(ReadWholeFile(path, kMaxBmpFileSize), path);
}

// The image's rows must already be in place, since the file size and image size fields are taken
// from their length. The pixels start at 14 + 40 + 1024 = 1078 for 8 bits and at 54 for 24.
Bytes EncodeBmpHeader(const Image& image) {
    const std::uint32_t tableSize = image.bitCount == 8 ? 256 * 4 : 0;
    const std::uint32_t pixelOffset = kFileHeaderSize + kBitmapInfoHeaderSize + tableSize;
    const auto imageSize = static_cast<std::uint32_t>(image.rows.size());
    Bytes out;
    out.reserve(pixelOffset);
    out.push_back('B');
    out.push_back('M');
    AppendLE32(out, pixelOffset + imageSize); // file size
    AppendLE32(out, 0);                       // reserved
    AppendLE32(out, pixelOffset);             // offset of the pixel rows
    BITMAPINFOHEADER info = BottomUpHeader(image.width, image.height, image.bitCount, imageSize);
    info.biXPelsPerMeter = 2835; // 72 dpi
    info.biYPelsPerMeter = 2835;
    AppendBitmapInfoHeader(out, info);
    // An 8-bit image must carry all 256 entries, 1024 bytes; for 24 bits the range is empty and
    // nothing is added.
    out.insert(out.end(), image.colors.begin(), image.colors.begin() + tableSize);
    return out;
}

Bytes EncodeBmp(const Image& image) {
    Bytes out = EncodeBmpHeader(image);
    out.insert(out.end(), image.rows.begin(), image.rows.end());
    return out;
}

void WriteBmpFile(const std::string& path, const Image& image) {
    // The header and the rows as they are, in one write: no copy of the rows
    // is made.
    const Bytes header = EncodeBmpHeader(image);
    AtomicOutput output(path, OutputNeeds::kStream, OutputBuffer::kNone);
    output.Write(header.data(), header.size(), image.rows.data(), image.rows.size());
    output.Commit();
}

} // namespace zebavi::tool
