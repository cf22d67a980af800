// The library's memory routines: moveable, zero-filled global blocks (and one
// left unfilled, for a block its caller overwrites whole at once).
// Handle 0 stands for no block; no routine fails on it.
#pragma once

#include <cstdint>

#include "platform/base/global_memory.h"

namespace zebavi {

// A new moveable, zero-filled block; 0 when none can be had.
[[nodiscard]] HGLOBAL MemAlloc(std::uint32_t size) noexcept;
// A new moveable block whose bytes are not set, for a caller that fills it
// whole before anything reads it (an index read from a file): zeroing a
// large block first would cost as much as the read itself.
[[nodiscard]] HGLOBAL MemAllocToFill(std::uint32_t size) noexcept;
// The resized block (still moveable, added bytes zero); 0 for handle 0 or on failure,
// the old block staying valid. Callers unlock the block first.
[[nodiscard]] HGLOBAL MemReAlloc(HGLOBAL block, std::uint32_t size) noexcept;
// The same with the added bytes not set, for a caller that writes them
// before anything reads them (room taken ahead for an index).
[[nodiscard]] HGLOBAL MemReAllocToFill(HGLOBAL block, std::uint32_t size) noexcept;
// The block's first byte, valid until MemUnlock; null for handle 0 or on failure.
[[nodiscard]] void* MemLock(HGLOBAL block) noexcept;
void MemUnlock(HGLOBAL block) noexcept;
void MemFree(HGLOBAL block) noexcept;
// Copies count bytes; the areas may overlap.
void MemCopy(void* destination, const void* source, std::uint16_t count) noexcept;

} // namespace zebavi
