/*
 * Fixes the flags of the global block calls, so that callers choose zeroed or unset bytes by
 * function, and handles block 0 before it reaches the table.
 */
#include "platform/base/memory.h"

#include <cstring>

namespace zebavi {

HGLOBAL MemAlloc(std::uint32_t size) noexcept {
    return GlobalAlloc(GHND, size);
}

HGLOBAL MemAllocToFill(std::uint32_t size) noexcept {
    return GlobalAlloc(GMEM_MOVEABLE, size);
}

HGLOBAL MemReAlloc(HGLOBAL block, std::uint32_t size) noexcept {
    if (block == 0) return 0;
    return GlobalReAlloc(block, size, GMEM_MOVEABLE | GMEM_ZEROINIT);
}

HGLOBAL MemReAllocToFill(HGLOBAL block, std::uint32_t size) noexcept {
    if (block == 0) return 0;
    return GlobalReAlloc(block, size, GMEM_MOVEABLE);
}

void* MemLock(HGLOBAL block) noexcept {
    return block == 0 ? nullptr : GlobalLock(block);
}

void MemUnlock(HGLOBAL block) noexcept {
    if (block != 0) GlobalUnlock(block);
}

void MemFree(HGLOBAL block) noexcept {
    if (block != 0) GlobalFree(block);
}

void MemCopy(void* destination, const void* source, std::uint16_t count) noexcept {
    // memmove because memcpy is undefined for overlapping areas; the 16-bit count limits one call
    // to 65535 bytes.
    std::memmove(destination, source, count);
}

} // namespace zebavi
