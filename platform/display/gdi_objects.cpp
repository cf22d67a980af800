/*
 * Creates, describes and deletes the objects behind palette and bitmap handles, and owns the table
 * of device bitmaps. The kind tag in a handle's upper bits picks the table to search, and the
 * lookup there decides whether the handle is still live. New bitmaps pass DeviceBitmapFormatValid
 * before their sizes are narrowed to the stored types, then move into the table. The stock palette
 * is built through CreatePalette on first use and is exempt from deletion.
 */
#include "platform/display/gdi_objects.h"
#include "platform/display/device_bitmap_table.h"
#include "platform/display/display_test_hooks.h"

#include <cstring>
#include <new>

#include "platform/display/palette.h"
#include "platform/display/palette_table.h"

namespace zebavi {

namespace {

// Tells which table a handle belongs to, not whether it is live; a freed handle still shows its
// kind.
std::uint8_t KindOf(HGDIOBJ object) noexcept {
    return static_cast<std::uint8_t>(object >> platform::kHandleTagShift);
}

// Writes the low byte first whatever the machine's own order, and needs no alignment: 300 (0x012C)
// is stored as 2C 01.
void Store16(unsigned char* at, int value) noexcept {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void Store32(unsigned char* at, std::uint32_t value) noexcept {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Made on first use and never freed: callers may hold it for the whole run.
HPALETTE DefaultPalette() noexcept {
    // The initialiser runs once, so a failure is remembered as well: the result then stays 0 for
    // the rest of the run.
    static const HPALETTE palette = []() noexcept -> HPALETTE {
        const std::vector<PALETTEENTRY>& colors = platform::StaticColors();
        alignas(LOGPALETTE) unsigned char record[4 + 20 * sizeof(PALETTEENTRY)] = {};
        // The record has room for exactly 20 entries, and the copy below reads as many. An empty
        // list, left by a failed allocation, must stop here.
        if (colors.size() != 20) return 0;
        Store16(record, 0x300);
        Store16(record + 2, 20);
        std::memcpy(record + 4, colors.data(), 20 * sizeof(PALETTEENTRY));
        // A LOGPALETTE followed by its entries, as CreatePalette reads it.
        return CreatePalette(reinterpret_cast<const LOGPALETTE*>(record));
    }();
    return palette;
}

} // namespace

namespace platform {

HandleTable<DeviceBitmap>& DeviceBitmapTable() noexcept {
    static HandleTable<DeviceBitmap> table(kKindBitmap);
    return table;
}

bool DeviceBitmapFormatValid(int width, int height, unsigned planes,
                             unsigned bitsPerPixel) noexcept {
    if (width < 1 || width > 32767 || height < 1 || height > 32767 || planes != 1) return false;
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24)
        return false;
    // The row length is the tighter limit for deep bitmaps: at 24 bits, 10922 pixels take 32766
    // bytes and pass, while 10923 need more and fail. This keeps the length within the signed
    // 16-bit bmWidthBytes field.
    return DeviceBitmapRowBytes(static_cast<std::uint32_t>(width), bitsPerPixel) <= 32766;
}

HBITMAP InsertDeviceBitmap(DeviceBitmap bitmap) noexcept {
    return DeviceBitmapTable().Insert(std::move(bitmap));
}

} // namespace platform

HGDIOBJ GetStockObject(int index) noexcept {
    return index == DEFAULT_PALETTE ? DefaultPalette() : 0;
}

int GetObject(HGDIOBJ object, int size, void* buffer) noexcept {
    // The record is written byte by byte at its documented offsets, so the caller's buffer may
    // have any alignment.
    auto* out = static_cast<unsigned char*>(buffer);
    int written = 0;
    if (KindOf(object) == platform::kKindPalette) {
        platform::WithPalette(object, [&](platform::PaletteObject& palette) noexcept {
            // Without a buffer, size is ignored and the needed length is returned. A buffer that
            // is too small, or a handle the table does not find, leaves written at 0.
            if (out == nullptr) {
                written = 2;
            } else if (size >= 2) {
                Store16(out, static_cast<int>(palette.entries.size()));
                written = 2;
            }
        });
    } else if (KindOf(object) == platform::kKindBitmap) {
        platform::WithDeviceBitmap(object, [&](platform::DeviceBitmap& bitmap) noexcept {
            if (out == nullptr) {
                written = 14;
            } else if (size >= 14) {
                Store16(out + 0, 0);
                Store16(out + 2, bitmap.width);
                Store16(out + 4, bitmap.height);
                Store16(out + 6, bitmap.rowBytes);
                out[8] = bitmap.planes;
                out[9] = bitmap.bitsPerPixel;
                Store32(out + 10, 0);
                written = 14;
            }
        });
    }
    return written;
}

int DeleteObject(HGDIOBJ object) noexcept {
    // Must come before the stock comparison: DefaultPalette gives 0 when it could not be made, and
    // a 0 handle would then be reported as deleted.
    if (object == 0) return 0;
    if (object == DefaultPalette()) return 1; // stock objects stay
    if (KindOf(object) == platform::kKindPalette)
        return platform::PaletteTable().Erase(object, nullptr) ? 1 : 0;
    if (KindOf(object) == platform::kKindBitmap)
        return platform::DeviceBitmapTable().Erase(object, nullptr) ? 1 : 0;
    return 0;
}

HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bitsPerPixel,
                     const void* bits) noexcept {
    // The casts below rely on this check: width and height fit 16 signed bits and the depth fits a
    // byte once it has passed.
    if (!platform::DeviceBitmapFormatValid(width, height, planes, bitsPerPixel)) return 0;
    platform::DeviceBitmap bitmap;
    bitmap.width = static_cast<std::int16_t>(width);
    bitmap.height = static_cast<std::int16_t>(height);
    bitmap.planes = static_cast<std::uint8_t>(planes);
    bitmap.bitsPerPixel = static_cast<std::uint8_t>(bitsPerPixel);
    bitmap.rowBytes = static_cast<std::uint16_t>(
        platform::DeviceBitmapRowBytes(static_cast<std::uint32_t>(width), bitsPerPixel));
    const std::size_t bytes = std::size_t{bitmap.rowBytes} * static_cast<std::size_t>(height);
    try {
        bitmap.pixels.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Reads rowBytes * height bytes, padding included, so the caller's rows must already have the
    // even device row length.
    if (bits != nullptr) std::memcpy(bitmap.pixels.data(), bits, bytes);
    return platform::InsertDeviceBitmap(std::move(bitmap));
}

std::size_t GdiObjectCount() noexcept {
    const std::size_t live =
        platform::PaletteTable().LiveCount() + platform::DeviceBitmapTable().LiveCount();
    // The stock palette, once made, is not a leak.
    return DefaultPalette() != 0 && live > 0 ? live - 1 : live;
}

} // namespace zebavi
