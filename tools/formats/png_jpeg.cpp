#include "formats/png_jpeg.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "formats/jpeg_tables.h"
#include "formats/stb_library.h"
#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

struct StbFree {
    void operator()(stbi_uc* pixels) const noexcept { stbi_image_free(pixels); }
};
using StbPixels = std::unique_ptr<stbi_uc, StbFree>;

std::string Reason() {
    const char* reason = stbi_failure_reason();
    return reason != nullptr ? reason : "no reason given";
}

std::string SizeText(std::int32_t width, std::int32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// A PNG file is its 8-byte signature, then chunks up to IEND:
//
//   offset  size    field
//   0       4       length of the data, big-endian (at most 2^31 - 1)
//   4       4       type ("IHDR", "IDAT", ...)
//   8       length  data
//   8 + n   4       CRC of type and data
//
// stb_image grows its buffer of IDAT data to each chunk's declared length
// before it reads the chunk, so a few bytes declaring 2 GiB would have it
// allocate 2 GiB; a chunk that runs past the end of the file is refused
// here instead (stb_image fails such a file anyway, once it has read it).
bool HasPngChunkPastTheEnd(const Bytes& file) noexcept {
    if (!HasPngSignature(file)) return false;
    std::size_t at = 8;
    while (file.size() - at >= 8) {
        const std::uint32_t length = std::uint32_t{file[at]} << 24 |
                                     std::uint32_t{file[at + 1]} << 16 |
                                     std::uint32_t{file[at + 2]} << 8 | file[at + 3];
        if (std::uint64_t{length} + 12 > file.size() - at) return true;
        if (std::memcmp(&file[at + 4], "IEND", 4) == 0) return false;
        at += std::size_t{length} + 12;
    }
    return false;
}

// The header's size, checked against the bounds before anything is decoded.
void CheckedSize(const Bytes& file, const std::string& name, std::int32_t* width,
                 std::int32_t* height) {
    if (file.size() > INT_MAX) Fail(name + ": too large for a PNG or JPEG picture the tool reads");
    if (HasOverlongHuffmanTable(file))
        Fail(name + ": a JPEG Huffman table (DHT) of more than 256 codes");
    if (!PictureSize(file, width, height))
        Fail(name + ": not a PNG or JPEG picture (" + Reason() + ")");
    if (HasPngChunkPastTheEnd(file))
        Fail(name + ": a PNG chunk runs past the end of the file (cut short or damaged)");
    if (*width <= 0 || *height <= 0 || *width > kMaxImageSide || *height > kMaxImageSide ||
        std::uint64_t{static_cast<std::uint32_t>(*width)} * static_cast<std::uint32_t>(*height) >
            kMaxDecodedPixels)
        Fail(name + ": a picture of " + SizeText(*width, *height) +
             " pixels; the tool decodes PNG and JPEG pictures of up to " +
             std::to_string(kMaxDecodedPixels) + " pixels, " + std::to_string(kMaxImageSide) +
             " a side");
    // stb_image decodes a JPEG picture cut short as if zeros followed: the
    // header's size, not the data, would set what it allocates. Every 8 x 8
    // block takes one bit of code at least, so a byte codes at most 512
    // pixels; the 64 KiB are for the headers and tables.
    const std::uint64_t pixels =
        std::uint64_t{static_cast<std::uint32_t>(*width)} * static_cast<std::uint32_t>(*height);
    if (file[0] == 0xFF && pixels > 512 * std::uint64_t{file.size()} + 65536)
        Fail(name + ": " + std::to_string(file.size()) + " bytes cannot code a JPEG picture of " +
             SizeText(*width, *height) + " pixels");
}

// stb_image's RGB rows, top row first, as the image's BGR rows, bottom row first.
void CopyRgbRows(const stbi_uc* rgb, Image* image) {
    const auto width = static_cast<std::size_t>(image->width);
    for (std::int32_t y = 0; y < image->height; ++y) {
        const stbi_uc* from = rgb + static_cast<std::size_t>(y) * width * 3;
        std::uint8_t* to = image->Row(y);
        for (std::size_t x = 0; x < width; ++x, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
}

// Decodes to RGB and checks that stb_image gave the size its header did.
StbPixels DecodeRgb(const Bytes& file, std::int32_t width, std::int32_t height,
                    const std::string& name) {
    int decodedWidth = 0, decodedHeight = 0, channels = 0;
    StbPixels rgb(stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &decodedWidth,
                                        &decodedHeight, &channels, 3));
    if (rgb == nullptr) Fail(name + ": the picture cannot be decoded (" + Reason() + ")");
    if (decodedWidth != width || decodedHeight != height)
        Fail(name + ": the picture decodes to " + SizeText(decodedWidth, decodedHeight) +
             " pixels, its header says " + SizeText(width, height));
    return rgb;
}

bool IsGreyRamp(const Bytes& colors) {
    for (std::size_t i = 0; i < 256; ++i)
        if (colors[4 * i] != i || colors[4 * i + 1] != i || colors[4 * i + 2] != i) return false;
    return true;
}

// The image's pixels top row first, as stb_image_write takes them: grey
// levels (channels 1) or RGB (channels 3).
Bytes TopDownPixels(const Image& image, bool grey) {
    const auto width = static_cast<std::size_t>(image.width);
    const std::size_t channels = grey ? 1 : 3;
    Bytes pixels(width * channels * static_cast<std::size_t>(image.height));
    for (std::int32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* from = image.Row(y);
        std::uint8_t* to = pixels.data() + static_cast<std::size_t>(y) * width * channels;
        if (grey) {
            std::memcpy(to, from, width); // an index of the grey ramp is its level
        } else if (image.bitCount == 24) {
            for (std::size_t x = 0; x < width; ++x, from += 3, to += 3) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
            }
        } else {
            for (std::size_t x = 0; x < width; ++x, to += 3) {
                const std::uint8_t* quad = &image.colors[std::size_t{from[x]} * 4];
                to[0] = quad[2];
                to[1] = quad[1];
                to[2] = quad[0];
            }
        }
    }
    return pixels;
}

// stb_image_write's sizes are int too: the filtered rows and the compressed
// data of a picture within kMaxDecodedPixels stay below 2^31.
void CheckEncodedSize(const Image& image, const char* format) {
    if (std::uint64_t{static_cast<std::uint32_t>(image.width)} *
            static_cast<std::uint32_t>(image.height) >
        kMaxDecodedPixels)
        Fail(std::string("a picture of ") + SizeText(image.width, image.height) + " pixels: " +
             format + " files are written up to " + std::to_string(kMaxDecodedPixels) + " pixels");
}

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

bool HasPngSignature(const Bytes& file) noexcept {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return file.size() >= sizeof kSignature &&
           std::equal(kSignature, kSignature + sizeof kSignature, file.data());
}

bool PictureSize(const Bytes& file, std::int32_t* width, std::int32_t* height) {
    // stb_image reads the tables before a JPEG picture's size.
    if (file.size() > INT_MAX || HasOverlongHuffmanTable(file)) return false;
    int w = 0, h = 0, channels = 0;
    if (stbi_info_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &channels) != 1)
        return false;
    *width = w;
    *height = h;
    return true;
}

Image DecodePngOrJpeg(const Bytes& file, const std::string& name) {
    std::int32_t width = 0, height = 0;
    CheckedSize(file, name, &width, &height);
    const StbPixels rgb = DecodeRgb(file, width, height, name);
    Image image;
    image.width = width;
    image.height = height;
    image.bitCount = 24;
    image.rows.assign(std::size_t{image.RowLength()} * static_cast<std::size_t>(height), 0);
    CopyRgbRows(rgb.get(), &image);
    return image;
}

void DecodeJpegOnto(const Bytes& jpeg, Image* picture, const std::string& where) {
    std::int32_t width = 0, height = 0;
    CheckedSize(jpeg, where, &width, &height);
    if (width != picture->width || height != picture->height)
        Fail(where + " is a JPEG picture of " + SizeText(width, height) +
             " pixels in a stream of " + SizeText(picture->width, picture->height) + " frames");
    const StbPixels rgb = DecodeRgb(jpeg, width, height, where);
    CopyRgbRows(rgb.get(), picture);
}

Bytes EncodePng(const Image& image) {
    CheckEncodedSize(image, "PNG");
    const bool grey = image.bitCount == 8 && IsGreyRamp(image.colors);
    const int channels = grey ? 1 : 3;
    const Bytes pixels = TopDownPixels(image, grey);
    Bytes out;
    if (stbi_write_png_to_func(AppendBytes, &out, image.width, image.height, channels,
                               pixels.data(), image.width * channels) == 0)
        Fail("a picture of " + SizeText(image.width, image.height) +
             " pixels could not be encoded as PNG (no memory?)");
    return out;
}

Bytes EncodeJpeg(const Image& image, int quality) {
    CheckEncodedSize(image, "JPEG");
    const Bytes pixels = TopDownPixels(image, false);
    Bytes out;
    if (stbi_write_jpg_to_func(AppendBytes, &out, image.width, image.height, 3, pixels.data(),
                               quality) == 0)
        Fail("a picture of " + SizeText(image.width, image.height) +
             " pixels could not be encoded as JPEG (no memory?)");
    return out;
}

} // namespace zebavi::tool
