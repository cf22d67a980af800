// File content as pieces of bytes between holes of zeros, for files larger
// than memory that the file system keeps sparse on disk.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/riff_builder.h"

namespace zebavi::test {

class SparseBytes {
  public:
    std::uint64_t size() const { return size_; }
    void Append(const Bytes& bytes);
    void Skip(std::uint64_t count); // a hole
    void PatchU32(std::uint64_t at, std::uint32_t value);
    void PatchU64(std::uint64_t at, std::uint64_t value);
    // The whole content; for files without large holes.
    Bytes Flat() const;
    // `count` bytes at `at`, zeros where a hole is; inside the content.
    void Read(std::uint64_t at, std::uint8_t* out, std::size_t count) const;
    // Writes the file, leaving the holes unwritten; false when it cannot be
    // written so, or when it takes 64 MiB of disk or more (the file system
    // does not keep holes). POSIX only: false elsewhere.
    bool WriteSparse(const std::string& path) const;

  private:
    std::vector<std::pair<std::uint64_t, Bytes>> pieces_;
    std::uint64_t size_ = 0;
};

} // namespace zebavi::test
