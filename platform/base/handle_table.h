// Checked handles for the platform layer's objects (memory blocks, palettes,
// device bitmaps, files, resources).
//
// A handle is a pointer-width number that encodes a kind tag, a slot number
// and the slot's generation:
//
//   64-bit      32-bit
//   bits 56..63 bits 24..31  kind tag (one per table, never 0)
//   bits 32..55 bits 16..23  generation of the slot (bumped whenever it is freed)
//   bits  0..31 bits  0..15  slot number + 1
//
// So 0 is never a valid handle, a handle of another kind never matches, and a
// freed handle stays invalid even after its slot is reused (until the
// generation wraps). Every operation takes the table's mutex: tables may be
// used from several threads at once.
#pragma once

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/base/handle.h"

namespace zebavi::platform {

// The handle's fields for this pointer width.
inline constexpr int kHandleTagShift = sizeof(Handle) * 8 - 8;
inline constexpr int kHandleGenerationShift = sizeof(Handle) * 4;
inline constexpr Handle kHandleSlotMask = (Handle{1} << kHandleGenerationShift) - 1;
inline constexpr std::uint32_t kHandleGenerationMask =
    (std::uint32_t{1} << (kHandleTagShift - kHandleGenerationShift)) - 1;

template <typename Object>
class HandleTable {
  public:
    explicit constexpr HandleTable(std::uint8_t kindTag) : tag_(kindTag) {}
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // Stores the object and returns its new handle; 0 when no slot can be had.
    Handle Insert(Object object) noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        std::uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            if (slots_.size() >= kHandleSlotMask - 1) return 0;
            try {
                // Reserve the free list first so that Erase never allocates.
                free_.reserve(slots_.size() + 1);
                slots_.emplace_back();
            } catch (const std::bad_alloc&) {
                return 0;
            }
            index = static_cast<std::uint32_t>(slots_.size() - 1);
        }
        Slot& slot = slots_[index];
        slot.object = std::move(object);
        slot.live = true;
        ++live_;
        return Encode(index, slot.generation);
    }

    // Calls fn(Object&) under the table's lock when the handle is live.
    // Returns false, without calling fn, for 0, a freed handle or one of another kind.
    template <typename Fn>
    bool With(Handle handle, Fn&& fn) noexcept(noexcept(fn(std::declval<Object&>()))) {
        std::lock_guard<std::mutex> lock(mutex_);
        Slot* slot = Find(handle);
        if (slot == nullptr) return false;
        fn(slot->object);
        return true;
    }

    // Removes the object and hands it to the caller; false for an invalid handle.
    bool Erase(Handle handle, Object* out) noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        Slot* slot = Find(handle);
        if (slot == nullptr) return false;
        if (out != nullptr) *out = std::move(slot->object);
        slot->object = Object{};
        slot->live = false;
        slot->generation = (slot->generation + 1) & kHandleGenerationMask;
        free_.push_back(static_cast<std::uint32_t>(slot - slots_.data())); // capacity reserved
        --live_;
        return true;
    }

    bool IsLive(Handle handle) noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        return Find(handle) != nullptr;
    }

    // Live objects: lets tests see that nothing leaked.
    std::size_t LiveCount() noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        return live_;
    }

  private:
    struct Slot {
        Object object{};
        std::uint32_t generation = 0;
        bool live = false;
    };

    Handle Encode(std::uint32_t index, std::uint32_t generation) const noexcept {
        return (static_cast<Handle>(tag_) << kHandleTagShift) |
               (static_cast<Handle>(generation) << kHandleGenerationShift) |
               (static_cast<Handle>(index) + 1);
    }

    Slot* Find(Handle handle) noexcept {
        if ((handle >> kHandleTagShift) != tag_) return nullptr;
        const Handle low = handle & kHandleSlotMask;
        if (low == 0 || low > slots_.size()) return nullptr;
        Slot& slot = slots_[low - 1];
        if (!slot.live ||
            slot.generation != ((handle >> kHandleGenerationShift) & kHandleGenerationMask))
            return nullptr;
        return &slot;
    }

    const std::uint8_t tag_;
    std::mutex mutex_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
    std::size_t live_ = 0;
};

// Kind tags in use; each table owns one.
enum HandleKind : std::uint8_t {
    kKindGlobalMemory = 0x47, // 'G'
    kKindPalette = 0x50,      // 'P'
    kKindBitmap = 0x42,       // 'B'
    kKindDeviceContext = 0x44,
    kKindFile = 0x46,
    kKindResource = 0x52,
    kKindModule = 0x4D,
};

} // namespace zebavi::platform
