// The rectangle and scaled transfers with arbitrary rectangles, modes and
// bitmap headers inside blocks of arbitrary size. Neither transfer may touch
// a byte outside the destination's block (the sanitizers watch the blocks,
// which are allocated at their exact size), change the source, or change the
// destination's header and colour table.
//
// Input: a flag byte, then per bitmap a header description and a block-size
// adjustment, then the rectangles and the mode; the rest fills the pixels.
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "imaging/dib.h"
#include "imaging/stretch.h"
#include "imaging/transfer.h"
#include "platform/base/global_memory.h"
#include "platform/display/palette.h"

using namespace zebavi;

namespace {

// Takes little-endian values from the front of the input; zeros once it is used up.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | (U8() << 8)); }
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    std::uint32_t U32() { return U16() | (static_cast<std::uint32_t>(U16()) << 16); }
    const std::uint8_t* Rest(std::size_t* count) const {
        *count = size_ - at_;
        return data_ + at_;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A block holding a header described by the input: mostly plausible 8-bit
// headers, sometimes any bit count or raw fields, in a block sized for what
// the header claims give or take an adjustment.
HGLOBAL MakeBitmap(Input& in) {
    const std::uint8_t kind = in.U8();
    const std::int32_t width = in.I16() % 200;
    const std::int32_t height = in.I16() % 200;
    static constexpr std::uint16_t kBits[] = {8, 8, 8, 8, 1, 4, 24, 16};
    const std::uint16_t bits = (kind & 0x80) ? in.U16() : kBits[kind & 7];
    const std::uint32_t colors = (kind & 0x40) ? in.U32() : (kind & 0x08) ? 0u : 16u;
    const std::uint32_t headerSize = (kind & 0x20) ? in.U32() % 256 : 40u;
    const std::int32_t adjust = in.I16() % 64;
    // What the header claims, computed loosely: the layout check must refuse
    // what does not fit, whatever this says.
    const std::uint32_t row =
        ((static_cast<std::uint32_t>(width < 0 ? -width : width) * bits + 31) / 32) * 4;
    const std::uint64_t claimed =
        std::uint64_t{headerSize < 40 ? 40 : headerSize} + 4ull * (colors > 256 ? 256 : colors) +
        std::uint64_t{row} * static_cast<std::uint32_t>(height < 0 ? -height : height);
    std::int64_t size =
        static_cast<std::int64_t>(claimed > (1u << 20) ? (1u << 20) : claimed) + adjust;
    if (size < 0) size = 0;
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<std::uint32_t>(size));
    if (block == 0) return 0;
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(block));
    std::memset(bytes, 0x5A, static_cast<std::size_t>(size));
    if (size >= 40) {
        Put32(bytes, headerSize);
        Put32(bytes + 4, static_cast<std::uint32_t>(width));
        Put32(bytes + 8, static_cast<std::uint32_t>(height));
        bytes[12] = 1;
        bytes[13] = 0;
        bytes[14] = static_cast<std::uint8_t>(bits);
        bytes[15] = static_cast<std::uint8_t>(bits >> 8);
        Put32(bytes + 16, 0);
        Put32(bytes + 32, colors);
    }
    GlobalUnlock(block);
    return block;
}

void Fill(HGLOBAL block, const std::uint8_t* pattern, std::size_t count) {
    if (count == 0) return;
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(block));
    const std::uint32_t size = GlobalSize(block);
    for (std::uint32_t i = 40; i < size; ++i)
        bytes[i] = pattern[i % count];
    GlobalUnlock(block);
}

std::vector<std::uint8_t> Contents(HGLOBAL block) {
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(block));
    std::vector<std::uint8_t> copy(bytes, bytes + GlobalSize(block));
    GlobalUnlock(block);
    return copy;
}

// Bytes of the destination that no transfer may change: the header and the
// colour table, as far as the block holds them.
std::size_t FixedPart(const std::vector<std::uint8_t>& bytes) {
    DibLayout layout{};
    if (!DibCheckLayout(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &layout))
        return bytes.size(); // refused: nothing may change at all
    return layout.pixelOffset;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Holdings before = fuzz::Current();
    Input in(data, size);
    const std::uint8_t which = in.U8();
    const HGLOBAL destination = MakeBitmap(in);
    const HGLOBAL source = MakeBitmap(in);
    std::int16_t r[10];
    for (std::int16_t& v : r)
        v = in.I16();
    const std::uint16_t mode = in.U16();
    std::size_t restSize = 0;
    const std::uint8_t* rest = in.Rest(&restSize);
    if (destination != 0) Fill(destination, rest, restSize);
    if (source != 0) Fill(source, rest, restSize);

    // A palette whose white lies at an index the input picks.
    std::vector<std::uint8_t> record(4 + 4 * 16, 0);
    record[1] = 0x03;
    record[2] = 16;
    const int white = (which >> 4) & 15;
    for (int i = 0; i < 4; ++i)
        record[4 + 4 * white + i] = i < 3 ? 255 : 0;
    const HPALETTE palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(record.data()));

    if (destination != 0 && source != 0) {
        const std::vector<std::uint8_t> sourceBefore = Contents(source);
        const std::vector<std::uint8_t> destinationBefore = Contents(destination);
        if (which & 1)
            DibCopyRect(destination, r[0], r[1], r[2], r[3], source, r[4], r[5], 0, palette, mode);
        else
            DibStretchRect(destination, r[0], r[1], r[2], r[3], source, r[4], r[5], r[6], r[7],
                           palette, mode);
        fuzz::Require(Contents(source) == sourceBefore, "the source changed");
        const std::vector<std::uint8_t> after = Contents(destination);
        const std::size_t fixed = FixedPart(destinationBefore);
        fuzz::Require(fixed == 0 || std::memcmp(after.data(), destinationBefore.data(), fixed) == 0,
                      "the destination's header, colour table or refused block changed");
    }
    if (palette != 0) DeleteObject(palette);
    if (destination != 0) GlobalFree(destination);
    if (source != 0) GlobalFree(source);
    fuzz::CheckReleased(before);
    return 0;
}
