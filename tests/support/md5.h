// MD5 (RFC 1321), to compare chunks with the per-packet hashes that ffmpeg's
// framemd5 muxer prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zebavi::test {

class Md5 {
  public:
    Md5();
    void Update(const void* data, std::size_t size);
    // The digest as 32 lower-case hex digits; the object is spent afterwards.
    std::string HexDigest();

  private:
    void Block(const std::uint8_t* block);
    std::uint32_t state_[4];
    std::uint64_t length_ = 0; // bytes so far
    std::uint8_t buffer_[64];
    std::size_t buffered_ = 0;
};

std::string Md5Hex(const void* data, std::size_t size);

} // namespace zebavi::test
