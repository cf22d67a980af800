// One global block held locked for the life of a holder: unlocked when the
// holder ends, and freed too when the holder owns the block. Every way out
// of a function that holds a block across more than one statement then
// releases it, without an unlock and a free on each error path.
#pragma once

#include <cstdint>

#include "platform/base/global_memory.h"

namespace zebavi {

class LockedBlock {
  public:
    // Locks a block that the holder then owns: it is freed at the end unless
    // handed on with Release or ReleaseLocked. Block 0 (an allocation that
    // failed) gives a holder whose address is null.
    [[nodiscard]] static LockedBlock Own(HGLOBAL block) noexcept { return {block, true}; }
    // Locks a block that stays the caller's: only unlocked at the end.
    [[nodiscard]] static LockedBlock Borrow(HGLOBAL block) noexcept { return {block, false}; }

    ~LockedBlock() {
        if (address_ != nullptr) GlobalUnlock(block_);
        if (owned_ && block_ != 0) GlobalFree(block_);
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;

    // True when the block is locked.
    explicit operator bool() const noexcept { return address_ != nullptr; }
    // The block's first byte; null for block 0 or when it could not be locked.
    template <typename T = void>
    [[nodiscard]] T* As() const noexcept {
        return static_cast<T*>(address_);
    }
    [[nodiscard]] std::uint8_t* Bytes() const noexcept { return As<std::uint8_t>(); }
    [[nodiscard]] HGLOBAL Handle() const noexcept { return block_; }
    // The block's size in bytes; 0 for block 0.
    [[nodiscard]] std::uint32_t Size() const noexcept { return GlobalSize(block_); }

    // Hands an owned block to the caller, unlocked; the holder keeps nothing.
    [[nodiscard]] HGLOBAL Release() noexcept {
        if (address_ != nullptr) GlobalUnlock(block_);
        return Forget();
    }
    // Hands an owned block to the caller still locked, at As(): the caller
    // unlocks and frees it.
    [[nodiscard]] HGLOBAL ReleaseLocked() noexcept { return Forget(); }

  private:
    LockedBlock(HGLOBAL block, bool owned) noexcept
        : block_(block), address_(block != 0 ? GlobalLock(block) : nullptr), owned_(owned) {}

    HGLOBAL Forget() noexcept {
        const HGLOBAL block = block_;
        block_ = 0;
        address_ = nullptr;
        owned_ = false;
        return block;
    }

    HGLOBAL block_;
    void* address_;
    bool owned_;
};

} // namespace zebavi
