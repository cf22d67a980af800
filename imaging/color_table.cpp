/*
 * Moves colours between the colour table of a packed bitmap, a palette object and a movable block
 * of 4-byte palette entries. The functions that need the whole table get its address and entry
 * count from ColorTable and stop when it returns null, while DibCopyColorTable does its own
 * counting and trims to what each block holds. Bitmaps stay locked through a local DibLock while
 * their bytes are in use. Entries are assembled byte by byte, because bitmap and palette order red
 * and blue differently. The nearest-colour search works on entry blocks laid out as
 * DibGetColorEntries writes them.
 */
#include "imaging/color_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/dib_lock.h"
#include "platform/base/byte_order.h"
#include "platform/base/locked_block.h"

namespace zebavi {

namespace {

// The colour table of a locked bitmap and its entry count (DibColorTableSize
// / 4); null when the block cannot hold the header and the whole table.
std::uint8_t* ColorTable(const DibLock& lock, unsigned* count) noexcept {
    const BITMAPINFOHEADER* header = lock.Header();
    if (header == nullptr) return nullptr;
    const std::uint16_t tableSize = DibColorTableSize(header);
    // The header size is compared first so that the unsigned subtraction cannot wrap; a biSize
    // beyond the block would otherwise yield a huge remainder and pass.
    if (header->biSize > lock.Size() || tableSize > lock.Size() - header->biSize) return nullptr;
    *count = tableSize / 4u;
    return lock.Bytes() + header->biSize;
}

// Entries as DibCopyColorTable counts them: biClrUsed, else 2^bit count in 16 bits.
std::int16_t CopyCount(const BITMAPINFOHEADER* header) noexcept {
    // The signed 16-bit result matters: a biClrUsed of 40000 becomes -25536, wins the minimum in
    // DibCopyColorTable and makes its loop copy nothing.
    if (header->biClrUsed != 0) return static_cast<std::int16_t>(header->biClrUsed & 0xFFFF);
    const unsigned bits = header->biBitCount;
    // 8 bits give 256 and 4 bits give 16; the test also keeps the shift below the width of the
    // type.
    return static_cast<std::int16_t>(bits < 16 ? 1u << bits : 0u);
}

} // namespace

int DibSetColorTable(HGLOBAL dib, HPALETTE palette) noexcept {
    if (dib == 0 || palette == 0) return 0;
    // Zeroed beforehand, so the count is 0 if GetObject stores nothing.
    std::uint8_t countBytes[2] = {};
    GetObject(palette, 2, countBytes);
    unsigned count = GetLE16(countBytes);

    DibLock lock(dib);
    unsigned tableCount = 0;
    std::uint8_t* table = ColorTable(lock, &tableCount);
    if (table == nullptr) return 0;
    // A 256-entry palette loaded into a 16-entry table is cut to 16, which bounds both the
    // temporary block and the writes below.
    if (count > tableCount) count = tableCount;

    const LockedBlock block = LockedBlock::Own(GlobalAlloc(GHND, count * 4));
    if (!block) return 0;
    auto* entries = block.As<PALETTEENTRY>();
    GetPaletteEntries(palette, 0, count, entries);
    for (unsigned i = 0; i < count; ++i) {
        const std::uint8_t quad[4] = {entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
        std::memcpy(table + 4 * i, quad, 4);
    }
    return 1;
}

HPALETTE DibCreatePalette(HGLOBAL dib, int rewriteTable) noexcept {
    if (dib == 0) return 0;
    DibLock lock(dib);
    unsigned count = 0;
    std::uint8_t* table = ColorTable(lock, &count);
    if (table == nullptr) return 0;

    // A LOGPALETTE is two 16-bit words followed by the entries, so 16 colours take 4 + 64 = 68
    // bytes.
    const LockedBlock block = LockedBlock::Own(GlobalAlloc(GHND, 4 + 4 * count));
    if (!block) return 0;
    std::uint8_t* record = block.Bytes();
    PutLE16(record, 0x300); // palVersion
    PutLE16(record + 2, static_cast<std::uint16_t>(count));
    for (unsigned i = 0; i < count; ++i) {
        const std::uint8_t* quad = table + 4 * i;
        const std::uint8_t entry[4] = {quad[2], quad[1], quad[0], 0};
        std::memcpy(record + 4 + 4 * i, entry, 4);
    }
    const HPALETTE palette = CreatePalette(block.As<const LOGPALETTE>());

    // This must follow CreatePalette, since the lookup needs the finished palette and the record
    // was filled from the original colours.
    if (rewriteTable != 0 && palette != 0) {
        for (unsigned i = 0; i < count; ++i) {
            std::uint8_t* quad = table + 4 * i;
            // The lookup reads the colour before the same four bytes are overwritten. Index 5 is
            // stored as 5, 0, 0, 1, which read as a little-endian COLORREF is 0x01000005.
            const std::uint32_t index =
                GetNearestPaletteIndex(palette, RGB(quad[2], quad[1], quad[0]));
            quad[0] = static_cast<std::uint8_t>(index);
            quad[1] = static_cast<std::uint8_t>(index >> 8);
            quad[2] = 0;
            quad[3] = 1;
        }
    }
    return palette;
}

std::uint16_t DibGetColorEntries(HGLOBAL dib, HGLOBAL* entries) noexcept {
    if (dib == 0 || entries == nullptr) return 0;
    DibLock lock(dib);
    unsigned count = 0;
    const std::uint8_t* table = ColorTable(lock, &count);
    if (table == nullptr) return 0;
    // The new block is the caller's whatever happens next.
    *entries = GlobalAlloc(GHND, count * 4);
    const LockedBlock block = LockedBlock::Borrow(*entries);
    if (!block) return 0;
    for (unsigned i = 0; i < count; ++i) {
        const std::uint8_t* quad = table + 4 * i;
        const std::uint8_t entry[4] = {quad[2], quad[1], quad[0], 0};
        std::memcpy(block.Bytes() + 4 * i, entry, 4);
    }
    return static_cast<std::uint16_t>(count);
}

int DibCopyColorTable(HGLOBAL destination, HGLOBAL source) noexcept {
    if (destination == 0 || source == 0) return 0;
    DibLock from(source);
    DibLock to(destination);
    if (from.Header() == nullptr || to.Header() == nullptr) return 0;
    const std::int16_t fromCount = CopyCount(from.Header());
    const std::int16_t toCount = CopyCount(to.Header());
    std::int32_t count = fromCount < toCount ? fromCount : toCount;
    // Never beyond either block.
    for (const DibLock* lock : {&from, &to}) {
        const std::uint32_t offset = lock->Header()->biSize;
        // Division drops a partial last entry: a 1000-byte block with a 40-byte header has room
        // for 240, so a count of 256 falls to 240.
        const std::int64_t room = offset > lock->Size() ? 0 : (lock->Size() - offset) / 4;
        if (count > room) count = static_cast<std::int32_t>(room);
    }
    const std::uint8_t* in = from.Bytes() + from.Header()->biSize;
    std::uint8_t* out = to.Bytes() + to.Header()->biSize;
    for (std::int32_t i = 0; i < count; ++i) {
        std::memmove(out + 4 * i, in + 4 * i, 3); // same bitmap: source and destination may meet
        out[4 * i + 3] = 0;
    }
    return 1;
}

std::int16_t ColorEntriesFindNearest(HGLOBAL entries, std::int16_t count, COLORREF color) noexcept {
    const LockedBlock block = LockedBlock::Borrow(entries);
    if (!block) return -1;
    const std::uint8_t* bytes = block.Bytes();
    std::int32_t limit = count;
    const std::uint32_t room = GlobalSize(entries) / 4;
    if (limit > static_cast<std::int32_t>(room)) limit = static_cast<std::int32_t>(room);
    const int red = GetRValue(color), green = GetGValue(color), blue = GetBValue(color);
    std::int16_t best = 0;
    // Above the largest possible distance, 3 * 255 = 765, so the first entry examined always
    // replaces the initial best.
    int bestDistance = 1024;
    for (std::int32_t i = 1; i < limit; ++i) {
        const std::uint8_t* e = bytes + 4 * i;
        const int distance = std::abs(e[0] - red) + std::abs(e[1] - green) + std::abs(e[2] - blue);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<std::int16_t>(i);
        }
    }
    return best;
}

} // namespace zebavi
