/*
 * Turns the strf bytes of a video stream into a VideoFormat and holds a frame size against the
 * chunk sizes of the stream. DescribeVideoFormat decodes the header, picks a coding and a pixel
 * layout from the compression code and bit count, and then validates the size and attaches a
 * colour table. The row-size methods derive from the width and layout it stored, so they mean
 * something after it has filled them. CheckFrameFitsChunks takes that result and must run before
 * frame buffers are allocated, since the header's width and height are otherwise bounded by the
 * side limit alone.
 */
#include "formats/video_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formats/avi_formats.h"
#include "formats/bitmap_info.h"
#include "formats/bmp_file.h"
#include "formats/png_jpeg.h"
#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

// The tail of each message that refuses a format; a format added to the layout functions below has
// to be named here too.
constexpr const char* kReadable =
    "frames and sheet read uncompressed 1, 4, 8, 16, 24 and 32-bit frames (BI_RGB, BI_BITFIELDS), "
    "grey "
    "Y800/GREY/Y8, raw BGR/RGB under 24 or 32 'RGB'/'BGR', BI_RLE8, BI_RLE4 and MJPEG";

// A FourCC whose first byte is a bit count and the rest three letters.
constexpr std::uint32_t PeerRawCode(std::uint8_t bits, const char* letters) {
    // Each letter goes through uint8_t so that a negative char cannot smear sign bits over the
    // other bytes, and through uint32_t so that the shift by 24 stays unsigned. For example, 24
    // with "RGB" gives 0x42475218: the count in the lowest byte, then 0x52, 0x47 and 0x42.
    return bits | static_cast<std::uint32_t>(static_cast<std::uint8_t>(letters[0])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(letters[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(letters[2])) << 24;
}

std::string CompressionText(std::uint32_t compression) {
    // The four numeric codes index the array directly, so the bound must match its length; larger
    // values are taken as four characters.
    if (compression <= 3) {
        const char* names[] = {"BI_RGB", "BI_RLE8", "BI_RLE4", "BI_BITFIELDS"};
        return names[compression];
    }
    return "'" + FourCCText(compression) + "'";
}

// The layout of BI_RGB or BI_BITFIELDS frames of `bits`, or false.
bool UncompressedLayout(std::uint32_t compression, std::uint16_t bits, const Bytes& strf,
                        PixelLayout* layout, std::string* detail) {
    if (compression == kBiRgb) {
        switch (bits) {
        case 1:
            *layout = PixelLayout::kPal1;
            return true;
        case 4:
            *layout = PixelLayout::kPal4;
            return true;
        case 8:
            *layout = PixelLayout::kPal8;
            return true;
        case 16:
            *layout = PixelLayout::kRgb555;
            *detail = " (RGB555)";
            return true;
        case 24:
            *layout = PixelLayout::kBgr24;
            return true;
        case 32:
            *layout = PixelLayout::kBgrx32;
            return true;
        default:
            return false;
        }
    }
    // The three masks occupy bytes 40 to 51, so a strf under 52 bytes is refused before they are
    // read. No detail text is set in that case.
    if (strf.size() < kBitmapInfoHeaderSize + 12) return false;
    const std::uint32_t red = GetLE32(&strf[40]), green = GetLE32(&strf[44]),
                        blue = GetLE32(&strf[48]);
    char masks[48];
    // Written before the masks are compared, so that a refusal names the masks it found. With
    // three masks of eight digits the text takes 35 characters, which fits the buffer.
    std::snprintf(masks, sizeof masks, " (masks %x %x %x)", red, green, blue);
    *detail = masks;
    // Masks are matched exactly, together with the bit count: the same three values under another
    // depth, or with red and blue exchanged, are refused.
    if (bits == 16 && red == 0xF800 && green == 0x07E0 && blue == 0x001F) {
        *layout = PixelLayout::kRgb565;
        return true;
    }
    if (bits == 16 && red == 0x7C00 && green == 0x03E0 && blue == 0x001F) {
        *layout = PixelLayout::kRgb555;
        return true;
    }
    if (bits == 32 && red == 0xFF0000 && green == 0xFF00 && blue == 0xFF) {
        *layout = PixelLayout::kBgrx32;
        return true;
    }
    return false;
}

// The layout of a FourCC raw format of `bits`, or false.
bool FourCCLayout(std::uint32_t code, std::uint16_t bits, PixelLayout* layout) {
    // The code and the bit count must agree. On a mismatch the function returns false with the
    // layout untouched, and the caller refuses the stream.
    if ((code == MakeFourCC("Y800") || code == MakeFourCC("GREY") || code == MakeFourCC("Y8  ")) &&
        bits == 8)
        *layout = PixelLayout::kGrey8;
    else if (code == PeerRawCode(24, "RGB") && bits == 24)
        *layout = PixelLayout::kBgr24;
    else if (code == PeerRawCode(24, "BGR") && bits == 24)
        *layout = PixelLayout::kRgb24;
    else if (code == PeerRawCode(32, "RGB") && bits == 32)
        *layout = PixelLayout::kBgrx32;
    else
        return false;
    return true;
}

// The stream's colour table padded to 256 entries, the reserved bytes 0.
Bytes StreamColors(const Bytes& strf, const BITMAPINFOHEADER& header) {
    Bytes colors(1024, 0);
    // Capping the start at the size of strf keeps the subtraction below from wrapping when biSize
    // claims more than there is.
    const std::size_t tableStart = std::min<std::size_t>(header.biSize, strf.size());
    // The smallest of three limits: what the header declares, what the output holds, and the whole
    // entries present. With biSize 40, 256 colours declared and a strf of 104 bytes, (104 - 40) /
    // 4 = 16 entries are copied and the other 240 stay black.
    const std::size_t entries = std::min<std::size_t>(
        {std::size_t{BitmapColorCount(header)}, 256, (strf.size() - tableStart) / 4});
    std::memcpy(colors.data(), strf.data() + tableStart, entries * 4);
    for (std::size_t i = 0; i < 256; ++i)
        colors[4 * i + 3] = 0;
    return colors;
}

} // namespace

std::uint32_t VideoFormat::RowBytes() const noexcept {
    const unsigned bits = StoredBits(layout);
    // Rounds the bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, 16 bytes.
    return (static_cast<std::uint32_t>(width) * bits + 31) / 32 * 4;
}

std::uint32_t VideoFormat::PackedRowBytes() const noexcept {
    // Rounds up to whole bytes only: the same 5 pixels take 15 bytes, and 10 pixels of 1 bit take
    // 2.
    return (static_cast<std::uint32_t>(width) * StoredBits(layout) + 7) / 8;
}

std::uint16_t VideoFormat::WrittenBits() const noexcept {
    // JPEG is settled first because its layout field keeps an unrelated default; run-length frames
    // become 8-bit indices for both code sizes.
    if (coding == FrameCoding::kJpeg) return 24;
    return coding == FrameCoding::kRaw ? tool::WrittenBits(layout) : 8;
}

VideoFormat DescribeVideoFormat(const Bytes& strf, const std::string& where) {
    BITMAPINFOHEADER header{};
    if (!DecodeBitmapInfoHeader(strf.data(), strf.size(), &header))
        Fail(where + " has no BITMAPINFOHEADER");
    const std::uint32_t compression = header.biCompression;
    const std::uint16_t bits = header.biBitCount;
    VideoFormat f;
    // Built before the format is judged, so that the refusals below can quote it.
    f.name = CompressionText(compression) + " " + std::to_string(bits) + "-bit";
    if (compression == MakeFourCC("MJPG") || compression == MakeFourCC("mjpg")) {
        // The frames' size is the header's, as for the other formats, but
        // JPEG frames written as they are need none: a size out of range is
        // left 0 here, for CheckFrameFitsChunks to refuse where a picture is
        // made. Some writers give MJPEG a negative biHeight, as for rows
        // top-down, which JPEG pictures always are.
        f.coding = FrameCoding::kJpeg;
        f.name = "MJPEG";
        if (header.biWidth > 0 && header.biWidth <= kMaxImageSide && header.biHeight != 0 &&
            header.biHeight <= kMaxImageSide && header.biHeight >= -kMaxImageSide) {
            f.width = header.biWidth;
            f.height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
        }
        // Leaves layout and colors at their defaults, so code that uses them has to look at coding
        // first.
        return f;
    }
    std::string detail;
    if (compression == kBiRgb || compression == kBiBitfields) {
        if (!UncompressedLayout(compression, bits, strf, &f.layout, &detail))
            Fail(where + " has " + f.name + " frames" + detail + " (" + kReadable + ")");
        f.topDown = header.biHeight < 0;
    } else if (compression == kBiRle8 || compression == kBiRle4) {
        if (bits != (compression == kBiRle8 ? 8 : 4))
            Fail(where + " has " + f.name + " frames (" + kReadable + ")");
        if (header.biHeight < 0) Fail(where + ": run-length frames cannot be top-down");
        f.coding = compression == kBiRle8 ? FrameCoding::kRle8 : FrameCoding::kRle4;
        f.layout = compression == kBiRle8 ? PixelLayout::kPal8 : PixelLayout::kPal4;
    } else if (FourCCLayout(compression, bits, &f.layout)) {
        // These formats are top-down whatever the sign of biHeight; the sign is dropped when the
        // height is stored below.
        f.topDown = true;
        f.packedRows = true;
    } else {
        Fail(where + " is compressed as " + f.name + " (" + kReadable + ")");
    }
    f.name += detail;
    if (header.biWidth <= 0 || header.biWidth > kMaxImageSide || header.biHeight == 0 ||
        header.biHeight > kMaxImageSide || header.biHeight < -kMaxImageSide)
        Fail(where + " has an impossible frame size " + std::to_string(header.biWidth) + "x" +
             std::to_string(header.biHeight) + " (sides up to " + std::to_string(kMaxImageSide) +
             " are read)");
    f.width = header.biWidth;
    // The range check above comes first: it rules out the most negative 32-bit value, whose
    // negation would overflow.
    f.height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    // Grey samples are levels, not indices into a table of the stream, so they get a generated
    // table and any table in strf is ignored.
    if (f.layout == PixelLayout::kGrey8)
        f.colors = GreyColorTable();
    else if (f.WrittenBits() == 8)
        f.colors = StreamColors(strf, header);
    return f;
}

void CheckFrameFitsChunks(const VideoFormat& format, std::uint64_t largestChunk,
                          std::uint64_t allChunkBytes, const std::string& where) {
    const std::string size = std::to_string(format.width) + "x" + std::to_string(format.height);
    if (format.coding == FrameCoding::kJpeg) {
        // Decoded: as large as the pictures the tool decodes from PNG and JPEG files.
        if (format.width == 0)
            Fail(where + " is MJPEG with an impossible frame size (sides up to " +
                 std::to_string(kMaxImageSide) + " are read)");
        // Widened before multiplying, so that the product is formed in 64 bits.
        const std::uint64_t pixels =
            static_cast<std::uint64_t>(format.width) * static_cast<std::uint64_t>(format.height);
        if (pixels > kMaxDecodedPixels)
            Fail(where + ": its " + size + " MJPEG frames have more than the " +
                 std::to_string(kMaxDecodedPixels) + " pixels the tool decodes");
        // As DecodePngOrJpeg bounds one picture: a byte codes 512 pixels at most.
        if (pixels > 512 * largestChunk + 65536)
            Fail(where + ": its largest chunk (" + std::to_string(largestChunk) +
                 " bytes) cannot code a JPEG picture of " + size + " pixels");
        return;
    }
    const auto rows = static_cast<std::uint64_t>(format.height);
    // Counted at the depth of the picture written, not the stored one: a 16-bit frame grows to 24
    // bits per pixel.
    const std::uint64_t written =
        std::uint64_t{Image::RowLengthFor(format.width, format.WrittenBits())} * rows;
    if (written > kMaxImageBytes)
        Fail(where + ": its " + size + " frames would be BMP files of more than the 1 GiB " +
             "of pixels the tool writes and reads");
    if (format.coding == FrameCoding::kRaw) {
        // The smaller accepted row size is the one to demand. A 24-bit frame of 5 x 2 needs 30
        // bytes where packed rows are accepted, 32 otherwise.
        const std::uint64_t least =
            (format.packedRows ? format.PackedRowBytes() : format.RowBytes()) * rows;
        if (least > largestChunk)
            Fail(where + ": its " + size + " " + format.name + " frames take " +
                 std::to_string(least) + " bytes, more than its largest chunk (" +
                 std::to_string(largestChunk) + " bytes)");
        return;
    }
    // Measured against the chunks together, since a delta frame may set few pixels and leave the
    // rest to earlier ones. A 640 x 480 frame has 307200 pixels, so it passes from (307200 -
    // 65536) / 128 = 1888 bytes of chunks on.
    const std::uint64_t pixels = static_cast<std::uint64_t>(format.width) * rows;
    if (pixels > 128 * allChunkBytes + 65536)
        Fail(where + ": its " + size + " run-length frames hold more pixels than its " +
             std::to_string(allChunkBytes) + " bytes of chunks can describe");
}

} // namespace zebavi::tool
