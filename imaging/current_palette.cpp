/*
 * Keeps one palette handle in a lock-free atomic and answers nearest-colour lookups from it; each
 * lookup loads the handle once, so test and call see the same value.
 */
#include "imaging/current_palette.h"

#include <atomic>

namespace zebavi {

namespace {

std::atomic<HPALETTE> hCurrentPalette{0};
static_assert(std::atomic<HPALETTE>::is_always_lock_free);

} // namespace

void PaletteSetCurrent(HPALETTE palette) noexcept {
    hCurrentPalette.store(palette, std::memory_order_release);
}

std::uint32_t PaletteNearestIndex(COLORREF color) noexcept {
    const HPALETTE palette = hCurrentPalette.load(std::memory_order_acquire);
    return palette == 0 ? 0 : GetNearestPaletteIndex(palette, color);
}

} // namespace zebavi
