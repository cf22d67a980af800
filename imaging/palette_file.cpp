// RIFF palette form (little-endian):
//
//   offset  size  field
//   0       4     "RIFF"
//   4       4     form size: bytes after this field
//   8       4     "PAL "
//   12      ...   chunks: id (4), size (4), data (size), a fill byte after odd data
//
// The `data` chunk holds a LOGPALETTE: palVersion (2), palNumEntries (2),
// then palNumEntries PALETTEENTRY records of 4 bytes (red, green, blue, flags).
//
// The walk runs while the form's remaining count, taken as signed 32 bits,
// stays above 0, and also ends at a chunk header that cannot be read whole
// and at a chunk whose step would carry the offset past 32 bits. Each `data`
// chunk replaces the result; the palette of an earlier one is deleted.
#include "imaging/palette_file.h"

#include <cstdint>
#include <cstring>

#include "platform/base/byte_order.h"
#include "platform/base/global_memory.h"
#include "platform/base/locked_block.h"
#include "platform/display/dos_file.h"

namespace zebavi {

namespace {

constexpr std::uint32_t kFormHeaderSize = 12;
constexpr std::uint32_t kChunkHeaderSize = 8;
// The file is read with 16-bit counts, so a `data` chunk is read in one piece
// only up to this size (16,382 entries).
constexpr std::uint32_t kMaxFileDataSize = 0xFFFF;

bool IsId(const std::uint8_t* p, const char* id) noexcept {
    return std::memcmp(p, id, 4) == 0;
}

// A palette from a LOGPALETTE of `size` bytes; 0 when its entry count claims
// more entries than the bytes hold, or when the palette is refused.
HPALETTE PaletteFromChunk(const std::uint8_t* data, std::uint32_t size) noexcept {
    if (size < 4) return 0;
    const std::uint32_t entries = GetLE16(data + 2);
    if (entries > (size - 4) / 4) return 0;
    return CreatePalette(reinterpret_cast<const LOGPALETTE*>(data));
}

// Walks the chunks after the form header. readHeader(offset, bytes[8]) says
// whether a whole chunk header could be read; makePalette(dataOffset, size)
// gives the palette of a `data` chunk or 0.
template <typename ReadHeader, typename MakePalette>
HPALETTE WalkChunks(std::uint32_t formSize, ReadHeader&& readHeader,
                    MakePalette&& makePalette) noexcept {
    HPALETTE result = 0;
    std::uint32_t remaining = formSize - 4; // the form type is counted in the form size
    std::uint32_t offset = kFormHeaderSize;
    while (static_cast<std::int32_t>(remaining) > 0) {
        std::uint8_t header[kChunkHeaderSize];
        if (!readHeader(offset, header)) break;
        const std::uint32_t size = GetLE32(header + 4);
        if (IsId(header, "data")) {
            if (result != 0) DeleteObject(result);
            result = makePalette(offset + kChunkHeaderSize, size);
        }
        const std::uint64_t step = std::uint64_t{kChunkHeaderSize} + size + (size & 1);
        if (step > 0xFFFFFFFFu - offset) break;
        offset += static_cast<std::uint32_t>(step);
        remaining -= static_cast<std::uint32_t>(step);
    }
    return result;
}

// Reads exactly count bytes at offset.
bool ReadFileAt(HFILE file, std::uint32_t offset, void* buffer, std::uint16_t count) noexcept {
    if (offset > 0x7FFFFFFFu) return false; // beyond what _llseek reaches
    if (_llseek(file, static_cast<std::int32_t>(offset), 0) != static_cast<std::int32_t>(offset))
        return false;
    return _lread(file, buffer, count) == count;
}

HPALETTE PaletteFromFileChunk(HFILE file, std::uint32_t offset, std::uint32_t size) noexcept {
    if (size > kMaxFileDataSize) return 0;
    const LockedBlock block = LockedBlock::Own(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size));
    if (!block) return 0;
    // A chunk cut short by the end of the file is refused.
    if (!ReadFileAt(file, offset, block.Bytes(), static_cast<std::uint16_t>(size))) return 0;
    return PaletteFromChunk(block.Bytes(), size);
}

HPALETTE WalkFile(HFILE file) noexcept {
    std::uint8_t form[kFormHeaderSize];
    if (_llseek(file, 0, 0) != 0 || _lread(file, form, 8) != 8) return 0;
    if (_lread(file, form + 8, 4) != 4) return 0;
    if (!IsId(form, "RIFF") || !IsId(form + 8, "PAL ")) return 0;
    return WalkChunks(
        GetLE32(form + 4),
        [&](std::uint32_t offset, std::uint8_t* header) noexcept {
            return ReadFileAt(file, offset, header, kChunkHeaderSize);
        },
        [&](std::uint32_t offset, std::uint32_t size) noexcept {
            return PaletteFromFileChunk(file, offset, size);
        });
}

HPALETTE WalkBytes(const std::uint8_t* bytes, std::uint32_t length) noexcept {
    if (length < kFormHeaderSize) return 0;
    if (!IsId(bytes, "RIFF") || !IsId(bytes + 8, "PAL ")) return 0;
    return WalkChunks(
        GetLE32(bytes + 4),
        [&](std::uint32_t offset, std::uint8_t* header) noexcept {
            if (offset > length || length - offset < kChunkHeaderSize) return false;
            std::memcpy(header, bytes + offset, kChunkHeaderSize);
            return true;
        },
        [&](std::uint32_t offset, std::uint32_t size) noexcept -> HPALETTE {
            // The header was read whole, so offset <= length. A chunk cut short is refused.
            if (size > length - offset) return 0;
            return PaletteFromChunk(bytes + offset, size);
        });
}

} // namespace

HPALETTE PaletteLoadFile(const char* path) noexcept {
    OFSTRUCT record{};
    if (OpenFile(path, &record, OF_EXIST) == HFILE_ERROR) return 0;
    const HFILE file = OpenFile(path, &record, OF_READ);
    if (file == HFILE_ERROR) return 0;
    const HPALETTE palette = WalkFile(file);
    _lclose(file);
    return palette;
}

HPALETTE PaletteLoadResource(HINSTANCE instance, const char* name) noexcept {
    const HRSRC found = FindResource(instance, name, "PALETTE");
    const HGLOBAL loaded = found == 0 ? 0 : LoadResource(instance, found);
    if (loaded == 0) return 0;
    HPALETTE palette = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(loaded));
    if (bytes != nullptr) {
        palette = WalkBytes(bytes, GlobalSize(loaded));
        GlobalUnlock(loaded);
    }
    FreeResource(loaded);
    return palette;
}

} // namespace zebavi
