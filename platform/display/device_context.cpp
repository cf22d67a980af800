/*
 * Keeps a table of screen contexts, each holding a selected and a realised palette handle, and
 * converts pixel rows between device bitmaps and packed bitmaps. A palette given to SelectPalette
 * affects conversions once RealizePalette has copied it to the realised slot. Both conversions
 * copy the realised palette's entries, fill the lookup tables of a RowConverter, then run it row
 * by row while reversing the row order. GetDIBits keeps an index that the colour table has room
 * for, whereas CreateDIBitmap matches colours against the palette.
 */
#include "platform/display/device_context.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/display/device_bitmap_table.h"
#include "platform/display/display_test_hooks.h"
#include "platform/display/palette.h"
#include "platform/display/palette_table.h"

namespace zebavi {

namespace {

// Both fields are plain handles and do not keep a palette alive: it may be deleted while a context
// still names it, so each use has to look it up again.
struct DeviceContext {
    HPALETTE selected = 0;
    HPALETTE realized = 0;
};

platform::HandleTable<DeviceContext>& Contexts() {
    static platform::HandleTable<DeviceContext> table(platform::kKindDeviceContext);
    return table;
}

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kHeaderSize = 40;

bool DepthSupported(unsigned bits) noexcept {
    return bits == 1 || bits == 4 || bits == 8 || bits == 24;
}

// Rounds a row up to a multiple of 4 bytes: 10 pixels of 4 bits are 40 bits, (40 + 31) / 32 is 2,
// so 8 bytes. Device rows are padded to 2 bytes instead, so the two row lengths must not be
// interchanged.
std::uint32_t DibRowBytes(std::uint32_t width, std::uint32_t bits) noexcept {
    return (width * bits + 31) / 32 * 4;
}

// The realised palette of the context; false for a bad context.
bool RealizedPalette(HDC context, HPALETTE* palette) noexcept {
    return Contexts().With(context, [&](DeviceContext& dc) noexcept { *palette = dc.realized; });
}

// The palette's entries, the stock palette's when it has been deleted since.
bool PaletteColors(HPALETTE palette, std::vector<PALETTEENTRY>* colors) noexcept {
    // Copying the entries may throw. The lambdas are left without noexcept because an exception
    // leaving a noexcept lambda would end the program before the catch is reached.
    try {
        if (platform::WithPalette(palette,
                                  [&](platform::PaletteObject& p) { *colors = p.entries; }))
            return true;
        return platform::WithPalette(GetStockObject(DEFAULT_PALETTE),
                                     [&](platform::PaletteObject& p) { *colors = p.entries; });
    } catch (const std::bad_alloc&) {
        return false;
    }
}

struct Rgb {
    std::uint8_t red, green, blue;
};

// The largest possible distance is 3 * 255 * 255 = 195075, so the first candidate always replaces
// the starting value. With a count of 0 the result is 0, and count must not exceed 256 for the
// index to fit the return type.
std::uint8_t Nearest(const Rgb* colors, unsigned count, Rgb c) noexcept {
    unsigned best = 0;
    std::uint32_t bestDistance = 0xFFFFFFFFu;
    for (unsigned i = 0; i < count; ++i) {
        const int dr = colors[i].red - c.red, dg = colors[i].green - c.green,
                  db = colors[i].blue - c.blue;
        const auto distance = static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

// Pixel x of a row of 1, 4 or 8 bits, the leftmost pixel in the high bits.
inline unsigned IndexAt(const std::uint8_t* row, unsigned x, unsigned bits) noexcept {
    switch (bits) {
    case 1:
        // For x = 10 this takes byte 1 and shifts it right by 5, since the pixel is the third from
        // the left in that byte.
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    default:
        return row[x];
    }
}

// Counterpart of IndexAt. At 1 and 4 bits it changes the bits of pixel x and keeps its neighbours
// in the same byte, so a row can be filled pixel by pixel; index bits above the depth are dropped.
inline void PutIndex(std::uint8_t* row, unsigned x, unsigned bits, unsigned index) noexcept {
    switch (bits) {
    case 1: {
        const unsigned shift = 7 - (x & 7);
        row[x >> 3] =
            static_cast<std::uint8_t>((row[x >> 3] & ~(1u << shift)) | ((index & 1) << shift));
        break;
    }
    case 4:
        if (x & 1)
            row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0xF0) | (index & 0x0F));
        else
            row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0x0F) | (index << 4));
        break;
    default:
        row[x] = static_cast<std::uint8_t>(index);
    }
}

// Converts one row of width pixels. Indexed sources go through the 256-entry
// tables (index to index, or index to colour); 24-bit sources to indexed rows
// through the nearest of `targets`.
struct RowConverter {
    unsigned sourceBits = 8;
    unsigned targetBits = 8;
    std::uint8_t indexMap[256] = {};
    Rgb colorOf[256] = {};
    // Borrowed, not owned: the array must outlive every Convert call that searches it.
    const Rgb* targets = nullptr;
    unsigned targetCount = 0;

    void Convert(const std::uint8_t* source, std::uint8_t* target, unsigned width) const noexcept {
        // Equal 24-bit formats share the blue, green, red byte order, so the pixels are copied as
        // they are. Padding bytes are not written here; the callers zero the target beforehand.
        if (sourceBits == 24 && targetBits == 24) {
            std::memcpy(target, source, std::size_t{width} * 3);
        } else if (sourceBits == 24) {
            // The first pixel is read before the loop, so width must be at least 1. Remembering
            // the last colour and its index means that a run of equal pixels costs one search
            // instead of one per pixel.
            Rgb last{source[2], source[1], source[0]};
            unsigned lastIndex = Nearest(targets, targetCount, last);
            for (unsigned x = 0; x < width; ++x) {
                const Rgb c{source[3 * x + 2], source[3 * x + 1], source[3 * x]};
                if (c.red != last.red || c.green != last.green || c.blue != last.blue) {
                    last = c;
                    lastIndex = Nearest(targets, targetCount, c);
                }
                PutIndex(target, x, targetBits, lastIndex);
            }
        } else if (targetBits == 24) {
            for (unsigned x = 0; x < width; ++x) {
                const Rgb c = colorOf[IndexAt(source, x, sourceBits)];
                target[3 * x] = c.blue;
                target[3 * x + 1] = c.green;
                target[3 * x + 2] = c.red;
            }
        } else {
            for (unsigned x = 0; x < width; ++x)
                PutIndex(target, x, targetBits, indexMap[IndexAt(source, x, sourceBits)]);
        }
    }
};

// Copies the bytes instead of reading through a cast pointer, so the address needs no particular
// alignment.
BITMAPINFOHEADER LoadHeader(const void* at) noexcept {
    BITMAPINFOHEADER header;
    std::memcpy(&header, at, sizeof header);
    return header;
}

} // namespace

HDC GetDC(HWND window) noexcept {
    if (window != 0) return 0;
    const HPALETTE stock = GetStockObject(DEFAULT_PALETTE);
    return Contexts().Insert(DeviceContext{stock, stock});
}

int ReleaseDC(HWND /*window*/, HDC context) noexcept {
    return Contexts().Erase(context, nullptr) ? 1 : 0;
}

HPALETTE SelectPalette(HDC context, HPALETTE palette, int /*forceBackground*/) noexcept {
    // The empty callback only tests that the handle names a live palette. Testing before the
    // context is touched leaves the old selection in place when the palette is bad.
    if (!platform::WithPalette(palette, [](platform::PaletteObject&) noexcept {})) return 0;
    HPALETTE previous = 0;
    Contexts().With(context, [&](DeviceContext& dc) noexcept {
        previous = dc.selected;
        dc.selected = palette;
    });
    return previous;
}

unsigned RealizePalette(HDC context) noexcept {
    HPALETTE selected = 0;
    if (!Contexts().With(context, [&](DeviceContext& dc) noexcept { selected = dc.selected; }))
        return GDI_ERROR;
    unsigned count = 0;
    // The selected palette may have been deleted since it was selected. The lookup comes before
    // the store below, so on failure the context keeps the palette it had realised earlier.
    if (!platform::WithPalette(selected, [&](platform::PaletteObject& p) noexcept {
            count = static_cast<unsigned>(p.entries.size());
        }))
        return GDI_ERROR;
    Contexts().With(context, [&](DeviceContext& dc) noexcept { dc.realized = selected; });
    return count;
}

int GetDIBits(HDC context, HBITMAP bitmap, unsigned start, unsigned lines, void* bits,
              BITMAPINFO* info, unsigned usage) noexcept {
    if (info == nullptr || usage != DIB_RGB_COLORS) return 0;
    // Work goes on in a local copy, which is written back once the bitmap has been found; the
    // failures before that leave the caller's record as it was.
    BITMAPINFOHEADER header = LoadHeader(info);
    if (header.biSize < kHeaderSize || !DepthSupported(header.biBitCount) ||
        header.biCompression != kBiRgb)
        return 0;
    HPALETTE realized = 0;
    std::vector<PALETTEENTRY> palette;
    if (!RealizedPalette(context, &realized) || !PaletteColors(realized, &palette)) return 0;

    // The nothrow form is needed because this function is noexcept: a throwing allocation would
    // end the program instead of giving 0.
    auto* converter = new (std::nothrow) RowConverter;
    if (converter == nullptr) return 0;
    int result = 0;
    // For a bad bitmap handle the callback does not run and result stays 0. The returns inside
    // leave only the callback, so the delete below is still reached.
    platform::WithDeviceBitmap(bitmap, [&](platform::DeviceBitmap& device) noexcept {
        const unsigned width = static_cast<std::uint16_t>(device.width);
        const unsigned height = static_cast<std::uint16_t>(device.height);
        const std::uint32_t rowBytes = DibRowBytes(width, header.biBitCount);
        header.biWidth = device.width;
        header.biHeight = device.height;
        header.biPlanes = 1;
        // The product fits 32 unsigned bits even at the largest size: 32767 pixels of 24 bits give
        // rows of 98304 bytes, and 32767 such rows make 3221127168 bytes.
        header.biSizeImage = rowBytes * height;
        std::memcpy(info, &header, sizeof header);

        // Colour table: the realised palette's first entries, black beyond them.
        const unsigned tableCount = DibColorTableSize(&header) / 4;
        // The table starts after biSize bytes, which may be more than the header structure written
        // above; bytes in between are left unchanged.
        auto* table = reinterpret_cast<std::uint8_t*>(info) + header.biSize;
        Rgb targets[256] = {};
        for (unsigned i = 0; i < tableCount; ++i) {
            const PALETTEENTRY e = i < palette.size() ? palette[i] : PALETTEENTRY{0, 0, 0, 0};
            const std::uint8_t quad[4] = {e.peBlue, e.peGreen, e.peRed, 0};
            std::memcpy(table + 4 * i, quad, 4);
            if (i < 256) targets[i] = Rgb{e.peRed, e.peGreen, e.peBlue};
        }
        // A call without bits is a size query: header and colour table are complete by now, so the
        // caller can allocate from biSizeImage and call again.
        if (bits == nullptr) {
            result = static_cast<int>(height);
            return;
        }
        if (start >= height) return;
        if (lines > height - start) lines = height - start;

        RowConverter& c = *converter;
        c.sourceBits = device.bitsPerPixel;
        c.targetBits = header.biBitCount;
        c.targets = targets;
        c.targetCount = tableCount < 256 ? tableCount : 256;
        for (unsigned i = 0; i < 256; ++i) {
            const PALETTEENTRY e = i < palette.size() ? palette[i] : PALETTEENTRY{0, 0, 0, 0};
            c.colorOf[i] = Rgb{e.peRed, e.peGreen, e.peBlue};
            // Indices that the table can hold map to themselves, even when an earlier entry has
            // the same colour. Others are matched by colour: with the stock palette and a 16-entry
            // table, index 19 (white) becomes 10, whose FF FB F0 is at distance 16 + 225 = 241.
            c.indexMap[i] =
                i < c.targetCount
                    ? static_cast<std::uint8_t>(i)
                    : (c.targetCount == 0 ? 0 : Nearest(targets, c.targetCount, c.colorOf[i]));
        }
        auto* out = static_cast<std::uint8_t*>(bits);
        for (unsigned line = 0; line < lines; ++line) {
            // Scan line s is the device's row height - 1 - s (device rows run top first).
            const unsigned deviceRow = height - 1 - (start + line);
            std::uint8_t* target = out + std::size_t{line} * rowBytes;
            // Clears the padding too, so no old buffer contents remain at the end of a row.
            std::memset(target, 0, rowBytes);
            c.Convert(device.pixels.data() + std::size_t{deviceRow} * device.rowBytes, target,
                      width);
        }
        result = static_cast<int>(lines);
    });
    delete converter;
    return result;
}

HBITMAP CreateDIBitmap(HDC context, const BITMAPINFOHEADER* headerIn, std::uint32_t init,
                       const void* bits, const BITMAPINFO* info, unsigned usage) noexcept {
    if (headerIn == nullptr || info == nullptr || usage != DIB_RGB_COLORS) return 0;
    if ((init & CBM_INIT) && bits == nullptr) return 0;
    const BITMAPINFOHEADER header = LoadHeader(headerIn);
    const BITMAPINFOHEADER described = LoadHeader(info);
    if (header.biCompression != kBiRgb || described.biCompression != kBiRgb) return 0;
    // The two headers must agree on depth and size, because one sets the device bitmap's shape and
    // the other describes the rows that are read.
    if (described.biSize < kHeaderSize || described.biBitCount != header.biBitCount) return 0;
    if (header.biWidth != described.biWidth || header.biHeight != described.biHeight) return 0;
    // Has to precede the narrowing casts below: it bounds both sizes to 1 to 32767 and the row
    // length to 32766. It also turns away negative heights.
    if (!platform::DeviceBitmapFormatValid(header.biWidth, header.biHeight, 1, header.biBitCount))
        return 0;
    HPALETTE realized = 0;
    std::vector<PALETTEENTRY> palette;
    if (!RealizedPalette(context, &realized) || !PaletteColors(realized, &palette)) return 0;

    const auto width = static_cast<unsigned>(header.biWidth);
    const auto height = static_cast<unsigned>(header.biHeight);
    platform::DeviceBitmap device;
    device.width = static_cast<std::int16_t>(width);
    device.height = static_cast<std::int16_t>(height);
    device.planes = 1;
    device.bitsPerPixel = static_cast<std::uint8_t>(header.biBitCount);
    device.rowBytes =
        static_cast<std::uint16_t>(platform::DeviceBitmapRowBytes(width, header.biBitCount));
    try {
        device.pixels.assign(std::size_t{device.rowBytes} * height, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (init & CBM_INIT) {
        auto* converter = new (std::nothrow) RowConverter;
        if (converter == nullptr) return 0;
        RowConverter& c = *converter;
        c.sourceBits = c.targetBits = header.biBitCount;
        // Candidates: the palette entries a device pixel of this depth can name.
        Rgb targets[256] = {};
        // The number of values a pixel can hold: 2, 16 or 256. It is 0 for 24 bits, whose rows are
        // copied without any lookup.
        const unsigned limit = header.biBitCount == 24 ? 0 : 1u << header.biBitCount;
        c.targetCount = static_cast<unsigned>(palette.size() < limit ? palette.size() : limit);
        for (unsigned i = 0; i < c.targetCount; ++i)
            targets[i] = Rgb{palette[i].peRed, palette[i].peGreen, palette[i].peBlue};
        c.targets = targets;
        const unsigned tableCount = DibColorTableSize(&described) / 4;
        const auto* table = reinterpret_cast<const std::uint8_t*>(info) + described.biSize;
        for (unsigned i = 0; i < 256; ++i) {
            Rgb color{0, 0, 0};
            // Table entries are stored blue, green, red, so the bytes are picked in reverse. Pixel
            // values past the table keep the black set above.
            if (i < tableCount) color = Rgb{table[4 * i + 2], table[4 * i + 1], table[4 * i]};
            // Unlike GetDIBits, this matches by colour even for low indices. White in the table
            // becomes 19 with the stock palette at 8 bits, but 10 at 4 bits, where only its first
            // 16 entries are candidates.
            c.indexMap[i] = c.targetCount == 0 ? 0 : Nearest(targets, c.targetCount, color);
        }
        const std::uint32_t rowBytes = DibRowBytes(width, header.biBitCount);
        const auto* in = static_cast<const std::uint8_t*>(bits);
        for (unsigned y = 0; y < height; ++y) {
            // DIB rows run bottom first, device rows top first.
            const std::uint8_t* source = in + std::size_t{height - 1 - y} * rowBytes;
            c.Convert(source, device.pixels.data() + std::size_t{y} * device.rowBytes, width);
        }
        // Nothing between the allocation and this line returns early; a return added there would
        // have to free the converter as well.
        delete converter;
    }
    return platform::InsertDeviceBitmap(std::move(device));
}

std::size_t DeviceContextCount() noexcept {
    return Contexts().LiveCount();
}

} // namespace zebavi
