// The rectangle transfer's row engines at each vector width against the
// pixel rules applied one byte at a time: every width from 1 past two
// 64-pixel groups, the source and the destination at each alignment, row
// skips, odd and even row counts (the checker's phase), every mode, and spans
// that overlap within one buffer (each pixel then sees the ones written
// before it). Bytes around the spans must keep their values: the last, short
// group of a row is masked, not rounded up.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/cpu_features.h"
#include "imaging/transfer.h"
#include "imaging/transfer_rows.h"

namespace zebavi::test {

namespace {

using Engine = void (*)(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                        const std::uint8_t*, std::uint8_t*, std::uint8_t, std::uint8_t) noexcept;

struct NamedEngine {
    const char* name;
    Engine engine;
};

// The engines this processor runs: the 16-pixel one everywhere, the 64-pixel
// one where it has AVX-512BW, and TransferRows, which picks among them.
std::vector<NamedEngine> Engines() {
    std::vector<NamedEngine> engines = {{"TransferRows", TransferRows},
                                        {"TransferRows16", TransferRows16}};
#if defined(ZEBAVI_HAVE_AVX512_KERNELS)
    if (CpuHasAvx512Bw()) engines.push_back({"TransferRows64", TransferRows64});
#endif
    return engines;
}

// The rules as written: row by row upward in memory, pixel by pixel from the
// left, each pixel read when it is reached; the checker's toggle flips before
// each pixel, starts off on the first row and is set on each later row from
// the parity of the rows left.
void Reference(std::uint16_t rows, std::uint16_t width, std::uint16_t sourceSkip,
               std::uint16_t destinationSkip, const std::uint8_t* s, std::uint8_t* d,
               std::uint8_t mode, std::uint8_t k) {
    for (int row = 0; row < rows; ++row) {
        bool toggle = row == 0 ? false : (rows - row) % 2 != 0;
        for (int i = 0; i < width; ++i) {
            const std::uint8_t sv = s[i];
            std::uint8_t& dv = d[i];
            switch (mode) {
            case XFER_TRANSPARENT:
                if (sv != k) dv = sv;
                break;
            case XFER_CHECKER:
                toggle = !toggle;
                dv = toggle ? k : sv;
                break;
            case XFER_SILHOUETTE:
                if (sv != k) dv = k;
                break;
            case XFER_INVERT:
                if (sv != k) dv = static_cast<std::uint8_t>(255 - sv);
                break;
            case XFER_XOR:
                dv = static_cast<std::uint8_t>(dv ^ sv);
                break;
            default:
                dv = sv;
                break;
            }
        }
        s += width + sourceSkip;
        d += width + destinationSkip;
    }
}

constexpr std::uint8_t kModes[] = {
    XFER_COPY, XFER_TRANSPARENT, XFER_CHECKER, XFER_SILHOUETTE, XFER_INVERT, XFER_XOR, 9};

// Bytes with runs of the key, as sprites have, and lone keys between others.
std::vector<std::uint8_t> Pixels(std::size_t size, std::uint8_t key, std::mt19937& random) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size;) {
        const std::size_t run = 1 + random() % 80;
        const bool keyed = random() % 3 == 0;
        for (std::size_t j = 0; j < run && i < size; ++j, ++i)
            bytes[i] = keyed || random() % 7 == 0 ? key : static_cast<std::uint8_t>(random());
    }
    return bytes;
}

TEST(TransferKernels, SeparateSpansMatchThePixelRules) {
    std::mt19937 random(2024);
    const std::uint16_t widths[] = {1,  2,  3,  7,  15, 16,  17,  31,  32,  33,  47,
                                    63, 64, 65, 66, 96, 127, 128, 129, 130, 191, 200};
    // (source offset, destination offset) from a 64-byte boundary.
    const int offsets[][2] = {{0, 0}, {1, 0}, {0, 1}, {3, 5}, {7, 7}, {8, 40}, {63, 1}, {33, 62}};
    for (const NamedEngine& e : Engines())
        for (std::uint16_t width : widths)
            for (const auto& offset : offsets)
                for (std::uint16_t rows : {1, 2, 3, 4}) {
                    const auto sourceSkip = static_cast<std::uint16_t>(random() % 9);
                    const auto destinationSkip = static_cast<std::uint16_t>(random() % 9);
                    const auto key = static_cast<std::uint8_t>(random());
                    // Each span 128 + offset bytes into its buffer, from a
                    // 64-byte boundary, with 64 bytes after its last row.
                    const std::size_t sourceAt = 128 + offset[0], destinationAt = 128 + offset[1];
                    const std::size_t sourceSize =
                        sourceAt + rows * (std::size_t{width} + sourceSkip) + 64;
                    const std::size_t destinationSize =
                        destinationAt + rows * (std::size_t{width} + destinationSkip) + 64;
                    alignas(64) static std::uint8_t source[2048], destination[2048];
                    ASSERT_LE(sourceSize, sizeof source);
                    ASSERT_LE(destinationSize, sizeof destination);
                    const std::vector<std::uint8_t> sourceBytes = Pixels(sourceSize, key, random);
                    const std::vector<std::uint8_t> before = Pixels(destinationSize, key, random);
                    const std::uint8_t* s = source + sourceAt;
                    std::uint8_t* d = destination + destinationAt;
                    for (std::uint8_t mode : kModes) {
                        std::memcpy(source, sourceBytes.data(), sourceSize);
                        std::vector<std::uint8_t> expected = before;
                        Reference(rows, width, sourceSkip, destinationSkip, s,
                                  expected.data() + destinationAt, mode, key);
                        std::memcpy(destination, before.data(), destinationSize);
                        e.engine(rows, width, sourceSkip, destinationSkip, s, d, mode, key);
                        ASSERT_EQ(std::memcmp(destination, expected.data(), destinationSize), 0)
                            << e.name << " mode " << int{mode} << " width " << width << " rows "
                            << rows << " offsets " << offset[0] << "," << offset[1] << " skips "
                            << sourceSkip << "," << destinationSkip;
                        ASSERT_EQ(std::memcmp(source, sourceBytes.data(), sourceSize), 0)
                            << e.name << ": the source is only read";
                    }
                }
}

TEST(TransferKernels, OverlappingSpansGoPixelByPixel) {
    // One buffer, rows of 150 bytes: the destination a few bytes either side
    // of the source, and a row above or below it.
    std::mt19937 random(7);
    const std::uint16_t rowLength = 150;
    for (const NamedEngine& e : Engines())
        for (int shift : {-151, -150, -65, -64, -1, 1, 3, 63, 64, 65, 150, 151})
            for (std::uint16_t width : {1, 40, 64, 100, 130})
                for (std::uint8_t mode : kModes) {
                    const std::uint16_t rows = 3;
                    const auto key = static_cast<std::uint8_t>(random());
                    const std::vector<std::uint8_t> before = Pixels(1000, key, random);
                    const std::size_t sourceAt = 300;
                    const std::size_t destinationAt = sourceAt + shift;
                    const auto skip = static_cast<std::uint16_t>(rowLength - width);
                    std::vector<std::uint8_t> expected = before, actual = before;
                    Reference(rows, width, skip, skip, expected.data() + sourceAt,
                              expected.data() + destinationAt, mode, key);
                    e.engine(rows, width, skip, skip, actual.data() + sourceAt,
                             actual.data() + destinationAt, mode, key);
                    ASSERT_EQ(actual, expected) << e.name << " mode " << int{mode} << " width "
                                                << width << " shift " << shift;
                }
}

} // namespace

} // namespace zebavi::test
