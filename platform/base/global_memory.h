// Global memory blocks: moveable blocks named by checked handles.
//
// A block is reached only through GlobalLock, which gives the address of its
// first byte; the address stays valid until the matching GlobalUnlock. A block
// that is not locked may move when it is resized. Sizes are 32-bit.
#pragma once

#include <cstdint>

#include "platform/base/handle.h"

namespace zebavi {

using HGLOBAL = platform::Handle;

inline constexpr unsigned GMEM_FIXED = 0x0000;
inline constexpr unsigned GMEM_MOVEABLE = 0x0002;
inline constexpr unsigned GMEM_ZEROINIT = 0x0040;
inline constexpr unsigned GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// A new block of size bytes, zero-filled with GMEM_ZEROINIT, otherwise of
// undefined content; 0 when none can be had. A size of 0 gives a valid block
// whose locked address is not null.
[[nodiscard]] HGLOBAL GlobalAlloc(unsigned flags, std::uint32_t size) noexcept;

// Resizes an unlocked block, keeping its content; added bytes are zero with
// GMEM_ZEROINIT, otherwise of undefined content.
// Returns the block's handle (unchanged), or 0 with the old block still valid
// (invalid handle, a locked block that would have to move, no memory).
// Growth reserves spare room, so repeated small growth costs amortised O(1).
[[nodiscard]] HGLOBAL GlobalReAlloc(HGLOBAL block, std::uint32_t size, unsigned flags) noexcept;

// Address of the block's first byte, null for an invalid handle.
[[nodiscard]] void* GlobalLock(HGLOBAL block) noexcept;

// Undoes one GlobalLock. Returns true while the block is still locked.
bool GlobalUnlock(HGLOBAL block) noexcept;

// Frees the block (locked or not). Returns 0, or the handle when it is invalid.
HGLOBAL GlobalFree(HGLOBAL block) noexcept;

// The block's size in bytes; 0 for an invalid handle.
[[nodiscard]] std::uint32_t GlobalSize(HGLOBAL block) noexcept;

} // namespace zebavi
