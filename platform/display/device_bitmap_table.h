// The device bitmaps behind HBITMAP handles, for the display services that
// make and convert them (gdi_objects.cpp, device_context.cpp): the record,
// its row rule and the table that holds them. Hosts reach device bitmaps
// through the handles of gdi_objects.h only; this header is not installed.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/handle_table.h"
#include "platform/display/gdi_objects.h"

namespace zebavi::platform {

struct DeviceBitmap {
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::uint8_t planes = 1;
    std::uint8_t bitsPerPixel = 8;
    std::uint16_t rowBytes = 0;       // bytes per row, even
    std::vector<std::uint8_t> pixels; // height x rowBytes, top row first
};

// Bytes per row of a device bitmap: the row's bits rounded up to 16 bits.
[[nodiscard]] constexpr std::uint32_t DeviceBitmapRowBytes(std::uint32_t width,
                                                           std::uint32_t bitsPerPixel) noexcept {
    return (width * bitsPerPixel + 15) / 16 * 2;
}

// True when CreateBitmap accepts these dimensions (see its comment).
[[nodiscard]] bool DeviceBitmapFormatValid(int width, int height, unsigned planes,
                                           unsigned bitsPerPixel) noexcept;

HandleTable<DeviceBitmap>& DeviceBitmapTable() noexcept;

// Stores a finished device bitmap (its fields in the device format of
// gdi_objects.h) and returns
// its handle; 0 when no slot can be had.
[[nodiscard]] HBITMAP InsertDeviceBitmap(DeviceBitmap bitmap) noexcept;

// Calls fn(DeviceBitmap&) under the table's lock when the handle names a live
// device bitmap; false otherwise. fn must not call back into the same table.
template <typename Fn>
bool WithDeviceBitmap(HBITMAP bitmap, Fn&& fn) {
    return DeviceBitmapTable().With(bitmap, static_cast<Fn&&>(fn));
}

} // namespace zebavi::platform
