// A packed bitmap held locked for the length of one toolkit call, for the
// toolkit's own routines; not installed.
#pragma once

#include <cstdint>

#include "imaging/dib.h"
#include "platform/base/locked_block.h"

namespace zebavi {

// Holds a packed bitmap locked for one call: locks in the constructor,
// unlocks in the destructor (the bitmap stays the caller's), and gives its
// header to whoever knows the block is large enough for one.
class DibLock {
  public:
    explicit DibLock(HGLOBAL dib) noexcept
        : block_(LockedBlock::Borrow(dib)), size_(block_ ? block_.Size() : 0) {}

    // The header; null for handle 0 or a block smaller than a header.
    [[nodiscard]] BITMAPINFOHEADER* Header() const noexcept {
        return size_ >= sizeof(BITMAPINFOHEADER) ? block_.As<BITMAPINFOHEADER>() : nullptr;
    }
    [[nodiscard]] unsigned char* Bytes() const noexcept { return block_.Bytes(); }
    [[nodiscard]] std::uint32_t Size() const noexcept { return size_; }
    // DibCheckLayout on the locked block.
    [[nodiscard]] bool CheckLayout(DibLayout* layout) const noexcept {
        return block_ && DibCheckLayout(block_.As(), size_, layout);
    }

  private:
    LockedBlock block_;
    std::uint32_t size_;
};

} // namespace zebavi
