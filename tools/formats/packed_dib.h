// Images handed to the imaging toolkit: packed bitmaps (one global block
// holding the header, the colour table and the rows) made from and read back
// into the tool's Image, and handles that free themselves.
#pragma once

#include <imaging/toolkit.h>

#include "formats/bmp_file.h"

namespace zebavi::tool {

// A global memory block freed when it goes out of scope.
class OwnedDib {
  public:
    explicit OwnedDib(HGLOBAL handle = 0) noexcept : handle_(handle) {}
    ~OwnedDib() {
        if (handle_ != 0) GlobalFree(handle_);
    }
    OwnedDib(const OwnedDib&) = delete;
    OwnedDib& operator=(const OwnedDib&) = delete;
    [[nodiscard]] HGLOBAL Get() const noexcept { return handle_; }

  private:
    HGLOBAL handle_;
};

// A palette deleted when it goes out of scope.
class OwnedPalette {
  public:
    explicit OwnedPalette(HPALETTE handle = 0) noexcept : handle_(handle) {}
    ~OwnedPalette() {
        if (handle_ != 0) DeleteObject(handle_);
    }
    OwnedPalette(const OwnedPalette&) = delete;
    OwnedPalette& operator=(const OwnedPalette&) = delete;
    [[nodiscard]] HPALETTE Get() const noexcept { return handle_; }
    void Reset(HPALETTE handle) noexcept {
        if (handle_ != 0) DeleteObject(handle_);
        handle_ = handle;
    }

  private:
    HPALETTE handle_;
};

// A packed bitmap holding the image: 40-byte header, 256-entry colour table
// for 8 bits, rows bottom-up. Throws ToolError when no memory can be had.
[[nodiscard]] HGLOBAL PackImage(const Image& image);

// Copies a packed 8-bit bitmap's pixel rows into image (which takes its
// width and height) and, when withColors, its colour table padded to 256
// entries. Throws ToolError for a bitmap that is not 8-bit or is damaged.
void UnpackPixels(HGLOBAL dib, bool withColors, Image* image);

// A palette of the 256 colours of an 8-bit image's colour table.
[[nodiscard]] HPALETTE PaletteFromColors(const Bytes& colors);

} // namespace zebavi::tool
