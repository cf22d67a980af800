// Arbitrary bytes as a packed bitmap block (header, colour table, rows): every
// routine that reads or writes one must stay inside the block (the sanitizers
// see the block's exact size) and release what it made.
//
// Input: byte 0 picks the palette size (1 + byte 0), bytes 1 to 8 give the
// rectangle and coordinates, the rest is the block.
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "imaging/toolkit.h"
#include "platform/base/byte_order.h"
#include "platform/display/display_test_hooks.h"

using namespace zebavi;

namespace {

// Two bytes, low byte first, taken as two's complement: FF FF gives -1, so half of the possible
// inputs put a coordinate or extent below zero.
std::int16_t Signed(const std::uint8_t* p) {
    return static_cast<std::int16_t>(GetLE16(p));
}

// Builds the LOGPALETTE record byte by byte: version 0x0300 with its low byte first, a 16-bit
// count, then four bytes per entry. A count of 256 is stored as 00 01, which is why the high byte
// is written too.
HPALETTE MakePalette(unsigned count) {
    std::vector<std::uint8_t> record(4 + 4 * count);
    record[1] = 0x03;
    record[2] = static_cast<std::uint8_t>(count);
    record[3] = static_cast<std::uint8_t>(count >> 8);
    for (unsigned i = 0; i < count; ++i) {
        record[4 + 4 * i] = static_cast<std::uint8_t>(i * 29);
        record[5 + 4 * i] = static_cast<std::uint8_t>(255 - i * 7);
        // Blue follows the index, except in the last entry, where it is forced to 255.
        record[6 + 4 * i] = static_cast<std::uint8_t>(i == count - 1 ? 255 : i);
    }
    return CreatePalette(reinterpret_cast<const LOGPALETTE*>(record.data()));
}

HGLOBAL Block(const std::uint8_t* data, std::size_t size) {
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<std::uint32_t>(size));
    // An empty input leaves nothing to copy. A handle of 0 is returned as it is, so the routines
    // under test may be handed one.
    if (block != 0 && size != 0) {
        std::memcpy(GlobalLock(block), data, size);
        GlobalUnlock(block);
    }
    return block;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One palette byte and eight coordinate bytes must be there before the block starts; exactly
    // nine bytes give a block of size 0. Inputs above 4 MiB are skipped.
    if (size < 9 || size > (1u << 22)) return 0;
    const fuzz::Holdings before = fuzz::Current();
    // Counted before the palette is made, so the comparison at the end covers it as well.
    const std::size_t objects = GdiObjectCount();
    const HPALETTE palette = MakePalette(1u + data[0]);
    const std::int16_t x = Signed(data + 1), y = Signed(data + 3);
    const std::int16_t w = Signed(data + 5), h = Signed(data + 7);
    const HGLOBAL dib = Block(data + 9, size - 9);
    // A second block with the same bytes, so that the two-bitmap calls have separate source and
    // destination.
    const HGLOBAL other = Block(data + 9, size - 9);

    InclusiveRect r;
    DibFindOccupiedRect(dib, &r, palette);
    std::int16_t origin[2];
    GlobalFree(DibCrop(dib, origin));
    GlobalFree(DibCropWithPalette(dib, palette, origin));
    (void)DibIsOccupied(dib);
    (void)DibGetPixelColor(dib, x, y, 0);
    (void)DibGetPixelColor(dib, x, y, palette);
    // From here on the calls change dib in place, and each one works on what the earlier ones
    // left; reordering them changes what a stored input exercises.
    DibSetPixelColor(dib, x, y, palette, RGB(1, 2, 3));
    DibReplaceColor(dib, x, y, w, h, RGB(0, 0, 0), RGB(255, 255, 255));
    DibMapToPalette(dib, palette);
    DibCopyColorTable(other, dib);
    DibSetColorTable(dib, palette);
    DibSetColorsFromPalette(palette, dib);
    // Rewriting is on, so a table that yields a palette holds index references afterwards, and the
    // calls below read those bytes as colours.
    DeleteObject(DibCreatePalette(dib, 1));
    HGLOBAL entries = 0;
    // A bitmap without a colour table returns 0 but still stores a block, so the handle is tested
    // as well as the count.
    if (DibGetColorEntries(dib, &entries) != 0 || entries != 0) GlobalFree(entries);
    DibSetIdentityIndices(dib);
    const HBITMAP bitmap = DibToBitmap(dib, palette);
    GlobalFree(DibFromBitmap(bitmap, 0, 0, palette));
    DeleteObject(bitmap);
    // The source corner is the destination corner with x and y swapped, so the two differ unless x
    // equals y.
    DibCopyRect(other, x, y, w, h, dib, y, x, 0, palette, XFER_COPY);
    DibFill(dib, palette, 1);

    GlobalFree(dib);
    GlobalFree(other);
    DeleteObject(palette);
    fuzz::Require(GdiObjectCount() == objects, "GDI objects leaked");
    fuzz::CheckReleased(before);
    return 0;
}
