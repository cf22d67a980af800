#include "formats/rle_video.h"

#include <algorithm>
#include <cstring>

namespace zebavi::tool {
namespace {

constexpr unsigned kMaxLiteral = 254; // even: a literal of 254 needs no fill byte
constexpr unsigned kMaxRun = 255;
// An unchanged stretch of at least this many pixels inside a row is moved
// over (4 bytes) rather than written again.
constexpr std::int32_t kMinSkip = 8;

// Writes the pixels x .. x+count-1 of row y that lie inside the bitmap.
class Cursor {
  public:
    Cursor(std::int32_t width, std::int32_t height, std::uint32_t rowLength, std::uint8_t* rows)
        : width_(width), height_(height), rowLength_(rowLength), rows_(rows) {}

    [[nodiscard]] std::uint8_t* Row() const {
        return rows_ + static_cast<std::size_t>(y) * rowLength_;
    }
    [[nodiscard]] bool Inside() const { return y < height_ && x < width_; }
    // How many of the next `count` pixels lie inside the row.
    [[nodiscard]] std::size_t Room(std::size_t count) const {
        if (!Inside()) return 0;
        return std::min<std::size_t>(count, static_cast<std::size_t>(width_ - x));
    }

    std::int64_t x = 0, y = 0;

  private:
    std::int32_t width_, height_;
    std::uint32_t rowLength_;
    std::uint8_t* rows_;
};

// Appends `count` pixels starting at p as runs and literals.
void EncodePixels(const std::uint8_t* p, std::uint32_t count, Bytes* out) {
    std::uint32_t i = 0;
    while (i < count) {
        std::uint32_t run = 1;
        while (i + run < count && run < kMaxRun && p[i + run] == p[i])
            ++run;
        if (run >= 3 || count - i < 3) {
            // A run of 3 or more, or the last one or two pixels as runs.
            const std::uint32_t n = run >= 3 ? run : 1;
            out->push_back(static_cast<std::uint8_t>(n));
            out->push_back(p[i]);
            i += n;
            continue;
        }
        // A literal up to the next run of 4 or more (or 254 pixels).
        std::uint32_t end = i;
        while (end < count && end - i < kMaxLiteral) {
            std::uint32_t same = 1;
            while (end + same < count && same < 4 && p[end + same] == p[end])
                ++same;
            if (same >= 4) break;
            ++end;
        }
        std::uint32_t n = end - i;
        if (n < 3) n = std::min<std::uint32_t>(3, count - i);
        out->push_back(0);
        out->push_back(static_cast<std::uint8_t>(n));
        out->insert(out->end(), p + i, p + i + n);
        if (n & 1) out->push_back(0);
        i += n;
    }
}

// The pixels as literals of 254 alone: the longest a row may be.
void EncodeLiterals(const std::uint8_t* p, std::uint32_t count, Bytes* out) {
    for (std::uint32_t i = 0; i < count;) {
        const std::uint32_t n = std::min(kMaxLiteral, count - i);
        if (n < 3) {
            for (std::uint32_t k = 0; k < n; ++k) {
                out->push_back(1);
                out->push_back(p[i + k]);
            }
        } else {
            out->push_back(0);
            out->push_back(static_cast<std::uint8_t>(n));
            out->insert(out->end(), p + i, p + i + n);
            if (n & 1) out->push_back(0);
        }
        i += n;
    }
}

// A row's pixels, the shorter of the two encodings.
void EncodeRow(const std::uint8_t* p, std::uint32_t count, Bytes* out, Bytes* scratch) {
    scratch->clear();
    EncodePixels(p, count, scratch);
    const std::size_t literal = count + 2 * ((count + kMaxLiteral - 1) / kMaxLiteral) + 1;
    if (scratch->size() <= literal)
        out->insert(out->end(), scratch->begin(), scratch->end());
    else
        EncodeLiterals(p, count, out);
}

void EndOfRow(Bytes* out) {
    out->push_back(0);
    out->push_back(0);
}

// Moves from (x, y) to (toX, toY), toY >= y, with end-of-row pairs and moves
// that never stop at or past the row's end.
void MoveTo(std::int32_t* x, std::int32_t* y, std::int32_t toX, std::int32_t toY, Bytes* out) {
    if (toY > *y && toX < *x) {
        EndOfRow(out);
        *x = 0;
        ++*y;
    }
    while (*y < toY || *x < toX) {
        const std::int32_t dx = std::min<std::int32_t>(255, toX - *x);
        const std::int32_t dy = std::min<std::int32_t>(255, toY - *y);
        out->insert(out->end(),
                    {0, 2, static_cast<std::uint8_t>(dx), static_cast<std::uint8_t>(dy)});
        *x += dx;
        *y += dy;
    }
}

// A key frame: every row, each ended but the last, then the end of the bitmap.
void EncodeKey(const std::uint8_t* rows, std::int32_t width, std::int32_t height,
               std::uint32_t rowLength, Bytes* out) {
    Bytes scratch;
    for (std::int32_t y = 0; y < height; ++y) {
        EncodeRow(rows + static_cast<std::size_t>(y) * rowLength, static_cast<std::uint32_t>(width),
                  out, &scratch);
        if (y + 1 < height) EndOfRow(out);
    }
    out->push_back(0);
    out->push_back(1);
}

// A key frame, or a delta frame when it is no larger; true for a key frame.
bool EncodeFrame(const std::uint8_t* rows, const std::uint8_t* previous, std::int32_t width,
                 std::int32_t height, std::uint32_t rowLength, Bytes* out);

} // namespace

RleDecoded DecodeRle(const std::uint8_t* data, std::size_t size, bool rle4, std::int32_t width,
                     std::int32_t height, std::uint32_t rowLength, std::uint8_t* rows) {
    RleDecoded result;
    Cursor at(width, height, rowLength, rows);
    std::size_t pos = 0;
    while (size - pos >= 2) {
        const std::uint8_t count = data[pos], value = data[pos + 1];
        pos += 2;
        if (count > 0) { // a run
            const std::size_t room = at.Room(count);
            std::uint8_t* dst = room == 0 ? nullptr : at.Row() + at.x;
            if (!rle4) {
                if (room != 0) std::memset(dst, value, room);
            } else {
                const std::uint8_t nibbles[2] = {static_cast<std::uint8_t>(value >> 4),
                                                 static_cast<std::uint8_t>(value & 15)};
                for (std::size_t i = 0; i < room; ++i)
                    dst[i] = nibbles[i & 1];
            }
            at.x += count;
        } else if (value == 0) { // end of row
            at.x = 0;
            ++at.y;
        } else if (value == 1) { // end of bitmap
            result.endMark = true;
            return result;
        } else if (value == 2) { // move
            if (size - pos < 2) {
                result.damaged = true;
                return result;
            }
            at.x += data[pos];
            at.y += data[pos + 1];
            pos += 2;
        } else { // a literal run of `value` pixels
            const std::size_t bytes = rle4 ? (value + 1u) / 2 : value;
            const std::size_t padded = bytes + (bytes & 1);
            if (padded > size - pos) {
                result.damaged = true;
                return result;
            }
            const std::uint8_t* src = data + pos;
            const std::size_t room = at.Room(value);
            std::uint8_t* dst = room == 0 ? nullptr : at.Row() + at.x;
            if (!rle4) {
                if (room != 0) std::memcpy(dst, src, room);
            } else {
                for (std::size_t i = 0; i < room; ++i)
                    dst[i] = (i & 1) ? src[i / 2] & 15 : src[i / 2] >> 4;
            }
            at.x += value;
            pos += padded;
        }
        if (at.y >= height) {
            result.endMark = true;
            return result;
        }
    }
    result.pastFirstRow = at.y > 0;
    return result;
}

bool RleSetsEveryPixel(const std::uint8_t* data, std::size_t size, bool rle4, std::int32_t width,
                       std::int32_t height) noexcept {
    // The codes DecodeRle draws, walked without drawing: where they stand.
    std::uint64_t x = 0;
    std::int64_t y = 0;
    const auto filled = [&] { return x >= static_cast<std::uint64_t>(width); };
    std::size_t pos = 0;
    while (size - pos >= 2) {
        const std::uint8_t count = data[pos], value = data[pos + 1];
        pos += 2;
        if (count > 0) { // a run
            x += count;
        } else if (value == 0) { // end of row
            if (!filled()) return false;
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            return y >= height || (y == height - 1 && filled());
        } else if (value == 2) { // a move leaves pixels as they were
            return false;
        } else { // a literal run
            const std::size_t bytes = rle4 ? (value + 1u) / 2 : value;
            const std::size_t padded = bytes + (bytes & 1);
            if (padded > size - pos) return false; // damaged: decoding it says so
            x += value;
            pos += padded;
        }
        if (y >= height) return true;
    }
    return y == height - 1 && filled();
}

std::uint64_t Rle8WorstCase(std::int32_t width, std::int32_t height) noexcept {
    const auto w = static_cast<std::uint64_t>(width);
    return static_cast<std::uint64_t>(height) * (w + 2 * ((w + kMaxLiteral - 1) / kMaxLiteral) + 3);
}

bool EncodeRle8(const std::uint8_t* rows, const std::uint8_t* previous, std::int32_t width,
                std::int32_t height, std::uint32_t rowLength, Bytes* out) {
    const std::size_t start = out->size();
    const bool key = EncodeFrame(rows, previous, width, height, rowLength, out);
    // Codes exactly as long as the uncompressed frame would be read as that
    // frame uncompressed (video_format.h): an end of row before the end of
    // the bitmap changes nothing but the length.
    if (out->size() - start == std::uint64_t{rowLength} * static_cast<std::uint64_t>(height))
        out->insert(out->end() - 2, {0, 0});
    return key;
}

namespace {

bool EncodeFrame(const std::uint8_t* rows, const std::uint8_t* previous, std::int32_t width,
                 std::int32_t height, std::uint32_t rowLength, Bytes* out) {
    if (previous == nullptr) {
        EncodeKey(rows, width, height, rowLength, out);
        return true;
    }
    const std::size_t start = out->size();
    Bytes scratch;
    {
        std::int32_t x = 0, y = 0; // where the decoder stands
        for (std::int32_t row = 0; row < height; ++row) {
            const std::uint8_t* now = rows + static_cast<std::size_t>(row) * rowLength;
            const std::uint8_t* was = previous + static_cast<std::size_t>(row) * rowLength;
            std::int32_t i = 0;
            while (i < width) {
                while (i < width && now[i] == was[i])
                    ++i;
                if (i == width) break;
                // A changed stretch: up to the next kMinSkip unchanged pixels.
                std::int32_t end = i, same = 0;
                while (end < width && same < kMinSkip) {
                    same = now[end] == was[end] ? same + 1 : 0;
                    ++end;
                }
                end -= same;
                MoveTo(&x, &y, i, row, out);
                EncodeRow(now + i, static_cast<std::uint32_t>(end - i), out, &scratch);
                x = end;
                i = end;
            }
        }
    }
    out->push_back(0);
    out->push_back(1); // end of bitmap
    // A delta larger than the key frame is not worth writing: the key frame
    // goes instead.
    Bytes key;
    EncodeKey(rows, width, height, rowLength, &key);
    if (out->size() - start <= key.size()) return false;
    out->resize(start);
    out->insert(out->end(), key.begin(), key.end());
    return true;
}

} // namespace

} // namespace zebavi::tool
