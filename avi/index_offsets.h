// Chunk offsets past 4 GiB. An index entry keeps the low 32 bits of its
// chunk's offset in dwChunkOffset, as idx1 and the writing side have it; this
// table holds the high 32 bits as steps: from entry `first` on (up to the
// next step) they are `high`. Entries of the later forms come
// form by form, and in a form stream by stream in file order, so the high
// part changes a few times per form at the most (where a stream's chunks
// cross a multiple of 4 GiB, and where the next stream begins below it):
// a 4.6 GB file has a handful of steps. An index without the table has
// every high part 0.
#pragma once

#include <cstdint>
#include <vector>

namespace zebavi::avi {

class IndexOffsets {
  public:
    // The high 32 bits of the offset of entry `position`.
    [[nodiscard]] std::uint32_t High(std::uint32_t position) const noexcept;
    // Entry `position`, the last one, has an offset with these high bits.
    // Entries are noted in order. False when a step cannot be had (no memory).
    [[nodiscard]] bool Note(std::uint32_t position, std::uint32_t high) noexcept;

  private:
    struct Step {
        std::uint32_t first;
        std::uint32_t high;
    };
    std::vector<Step> steps_;
};

} // namespace zebavi::avi
