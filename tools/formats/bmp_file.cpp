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

Image DecodeBmp(const Bytes& file, const std::string& name) {
    if (file.size() < kFileHeaderSize + kBitmapInfoHeaderSize || file[0] != 'B' || file[1] != 'M')
        Fail(name + ": not a BMP file");
    const std::uint32_t pixelOffset = GetLE32(&file[10]);
    const std::uint32_t infoSize = GetLE32(&file[14]);
    BITMAPINFOHEADER info{};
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
    if (rawHeight == INT32_MIN || width <= 0 || width > kMaxImageSide || rawHeight == 0 ||
        rawHeight > kMaxImageSide || rawHeight < -kMaxImageSide)
        Fail(name + ": unsupported BMP size " + std::to_string(width) + "x" +
             std::to_string(rawHeight));
    const bool topDown = rawHeight < 0;
    const std::int32_t height = topDown ? -rawHeight : rawHeight;
    const std::uint64_t rowsBytes =
        std::uint64_t{Image::RowLengthFor(width, bitCount == 24 ? 24 : 8)} *
        static_cast<std::uint64_t>(height);
    if (rowsBytes > kMaxImageBytes)
        Fail(name + ": the BMP is " + std::to_string(width) + "x" + std::to_string(height) +
             ", more than the 1 GiB of pixels the tool reads");

    Image image;
    image.width = width;
    image.height = height;
    image.bitCount = bitCount == 24 ? 24 : 8;

    // The colour table follows the info header; the file's pixel offset may
    // leave room for more or fewer entries than the header claims.
    if (bitCount <= 8) {
        const std::uint32_t maxColors = 1u << bitCount;
        const std::uint32_t colors = clrUsed == 0 ? maxColors : clrUsed;
        if (colors > maxColors)
            Fail(name + ": the colour table claims " + std::to_string(colors) + " entries");
        const std::size_t tableStart = kFileHeaderSize + infoSize;
        if (std::size_t{colors} * 4 > file.size() - tableStart)
            Fail(name + ": the colour table is cut short");
        image.colors.assign(256 * 4, 0);
        std::memcpy(image.colors.data(), &file[tableStart], std::size_t{colors} * 4);
        for (std::size_t i = 0; i < 256; ++i)
            image.colors[i * 4 + 3] = 0;
    }

    const std::uint32_t dstRow = image.RowLength();
    if (rle) {
        if (pixelOffset > file.size()) Fail(name + ": the pixel rows are cut short");
        image.rows.assign(std::size_t{dstRow} * static_cast<std::size_t>(height), 0);
        // Cut short after a whole row, the rows decoded stand.
        const RleDecoded decoded =
            DecodeRle(&file[pixelOffset], file.size() - pixelOffset, compression == 2, width,
                      height, dstRow, image.rows.data());
        if (decoded.damaged || !(decoded.endMark || decoded.pastFirstRow))
            Fail(name + ": the run-length encoded pixels are damaged");
        return image;
    }

    const std::uint64_t srcRow = Image::RowLengthFor(width, bitCount);
    if (pixelOffset > file.size() ||
        srcRow * static_cast<std::uint64_t>(height) > file.size() - pixelOffset)
        Fail(name + ": the pixel rows are cut short");

    image.rows.assign(std::size_t{dstRow} * static_cast<std::size_t>(height), 0);
    const RowConverter convert = RowConverterFor(bitCount == 1   ? PixelLayout::kPal1
                                                 : bitCount == 4 ? PixelLayout::kPal4
                                                 : bitCount == 8 ? PixelLayout::kPal8
                                                                 : PixelLayout::kBgr24);
    for (std::int32_t stored = 0; stored < height; ++stored) {
        const std::uint8_t* src = &file[pixelOffset + static_cast<std::size_t>(stored) * srcRow];
        // Stored row `stored` is the bottom-up row of the same number unless
        // the file stores its rows top-down.
        const std::int32_t bottomUp = topDown ? height - 1 - stored : stored;
        std::uint8_t* dst = image.rows.data() + static_cast<std::size_t>(bottomUp) * dstRow;
        convert(src, static_cast<std::uint32_t>(width), dst);
    }
    return image;
}

Image ReadBmpFile(const std::string& path) {
    return DecodeBmp(ReadWholeFile(path, kMaxBmpFileSize), path);
}

Bytes EncodeBmp(const Image& image) {
    const std::uint32_t tableSize = image.bitCount == 8 ? 256 * 4 : 0;
    const std::uint32_t pixelOffset = kFileHeaderSize + kBitmapInfoHeaderSize + tableSize;
    const auto imageSize = static_cast<std::uint32_t>(image.rows.size());
    Bytes out;
    out.reserve(pixelOffset + imageSize);
    out.push_back('B');
    out.push_back('M');
    AppendLE32(out, pixelOffset + imageSize); // file size
    AppendLE32(out, 0);                       // reserved
    AppendLE32(out, pixelOffset);             // offset of the pixel rows
    BITMAPINFOHEADER info = BottomUpHeader(image.width, image.height, image.bitCount, imageSize);
    info.biXPelsPerMeter = 2835; // 72 dpi
    info.biYPelsPerMeter = 2835;
    AppendBitmapInfoHeader(out, info);
    out.insert(out.end(), image.colors.begin(), image.colors.begin() + tableSize);
    out.insert(out.end(), image.rows.begin(), image.rows.end());
    return out;
}

void WriteBmpFile(const std::string& path, const Image& image) {
    const Bytes bytes = EncodeBmp(image);
    AtomicOutput output(path, OutputNeeds::kStream);
    output.Write(bytes.data(), bytes.size());
    output.Commit();
}

} // namespace zebavi::tool
