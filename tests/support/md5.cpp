/*
 * Computes MD5 digests incrementally. Update cuts the input into 64-byte blocks and keeps the
 * remainder in buffer_, Block mixes one block into state_, and HexDigest pads the message through
 * Update itself and prints the state. Between calls buffered_ stays below 64, which both Update
 * and the padding loop rely on. Md5Hex does it all for data held in one piece.
 */
#include "support/md5.h"

#include <algorithm>
#include <cstring>

namespace zebavi::test {

namespace {

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must be 1 to 31, since a shift by 32 is undefined; the values in kShift run from 4 to 23.
std::uint32_t Rotate(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

} // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

// One step of a round: a += f(b, c, d) + m[g] + sine; a = b + (a <<< shift).
template <typename F>
inline void Step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                 std::uint32_t m, int i, F f) {
    a = b + Rotate(a + f(b, c, d) + m + kSine[i], kShift[i]);
}

// Runs the 64 steps on a copy of the state, then adds the result to the old state. Rather than
// moving the four values after each step, the calls rotate the argument order, so the roles are
// back in place after every fourth step and the loops advance by 4.
void Md5::Block(const std::uint8_t* block) {
    std::uint32_t m[16];
    std::memcpy(m, block, 64); // little-endian words on the hosts the tests run on
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    // Picks bits of y where x is set and of z elsewhere, with no need for a complement.
    const auto f = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
        return z ^ (x & (y ^ z));
    };
    // The same selection with z as the selector: x where z is set, y elsewhere.
    const auto g = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
        return y ^ (z & (x ^ y));
    };
    const auto h = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; };
    const auto k = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); };
    for (int i = 0; i < 16; i += 4) {
        Step(a, b, c, d, m[i], i, f);
        Step(d, a, b, c, m[i + 1], i + 1, f);
        Step(c, d, a, b, m[i + 2], i + 2, f);
        Step(b, c, d, a, m[i + 3], i + 3, f);
    }
    for (int i = 16; i < 32; i += 4) {
        // The word index is (5 * step + 1) % 16 written out for four steps: step 16 takes word 1,
        // step 17 word 6. The next two rounds do the same with 3 * step + 5 and 7 * step.
        Step(a, b, c, d, m[(5 * i + 1) % 16], i, g);
        Step(d, a, b, c, m[(5 * i + 6) % 16], i + 1, g);
        Step(c, d, a, b, m[(5 * i + 11) % 16], i + 2, g);
        Step(b, c, d, a, m[(5 * i + 16) % 16], i + 3, g);
    }
    for (int i = 32; i < 48; i += 4) {
        Step(a, b, c, d, m[(3 * i + 5) % 16], i, h);
        Step(d, a, b, c, m[(3 * i + 8) % 16], i + 1, h);
        Step(c, d, a, b, m[(3 * i + 11) % 16], i + 2, h);
        Step(b, c, d, a, m[(3 * i + 14) % 16], i + 3, h);
    }
    for (int i = 48; i < 64; i += 4) {
        Step(a, b, c, d, m[(7 * i) % 16], i, k);
        Step(d, a, b, c, m[(7 * i + 7) % 16], i + 1, k);
        Step(c, d, a, b, m[(7 * i + 14) % 16], i + 2, k);
        Step(b, c, d, a, m[(7 * i + 21) % 16], i + 3, k);
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5::Update(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    length_ += size;
    // A partly filled buffer must be completed first, as blocks follow the message and not the
    // calls. With 60 bytes held and 10 arriving, 4 complete the block and the other 6 are buffered
    // below.
    if (buffered_ != 0) {
        const std::size_t take = std::min(size, 64 - buffered_);
        std::memcpy(buffer_ + buffered_, p, take);
        buffered_ += take;
        p += take;
        size -= take;
        if (buffered_ < 64) return;
        Block(buffer_);
        buffered_ = 0;
    }
    for (; size >= 64; p += 64, size -= 64)
        Block(p);
    std::memcpy(buffer_, p, size);
    buffered_ = size;
}

std::string Md5::HexDigest() {
    // Taken before the padding, because Update adds the padding bytes to length_ as well.
    const std::uint64_t bits = length_ * 8;
    const std::uint8_t one = 0x80;
    Update(&one, 1);
    const std::uint8_t zero = 0;
    // Stops with 8 bytes free for the length. A 3-byte message gets 0x80 and 52 zeros; a 60-byte
    // one gets 3 zeros that finish its block, then 56 more in a new one.
    while (buffered_ != 56)
        Update(&zero, 1);
    std::uint8_t tail[8];
    for (int i = 0; i < 8; ++i)
        tail[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    Update(tail, 8);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::uint32_t word : state_)
        for (int i = 0; i < 4; ++i) {
            // Each word is printed from its low byte up, so 0x67452301 would give "01234567".
            const auto byte = static_cast<std::uint8_t>(word >> (8 * i));
            hex += kHex[byte >> 4];
            hex += kHex[byte & 15];
        }
    return hex;
}

std::string Md5Hex(const void* data, std::size_t size) {
    Md5 md5;
    md5.Update(data, size);
    return md5.HexDigest();
}

} // namespace zebavi::test
