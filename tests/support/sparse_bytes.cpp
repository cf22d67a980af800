/*
 * Holds a large file's content as written pieces in ascending offset order, with size_ as the end
 * of the content, so that the holes between pieces cost no memory. Append and Skip move that end
 * forward and the patches overwrite bytes already appended. Flat, Read and WriteSparse turn the
 * pieces back into content in which a hole reads as zeros.
 */
#include "support/sparse_bytes.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zebavi::test {

void SparseBytes::Append(const Bytes& bytes) {
    // A new piece starts only after a hole: 4 bytes, a skip of 10 and 2 more bytes give pieces at
    // 0 and 14.
    if (pieces_.empty() || pieces_.back().first + pieces_.back().second.size() != size_)
        pieces_.push_back({size_, Bytes{}});
    pieces_.back().second.Append(bytes);
    size_ += bytes.size();
}

void SparseBytes::Skip(std::uint64_t count) {
    size_ += count;
}

void SparseBytes::PatchU32(std::uint64_t at, std::uint32_t value) {
    for (auto it = pieces_.rbegin(); it != pieces_.rend(); ++it) {
        // Pieces ascend, so searching from the back, the first one that starts at or before `at`
        // is the only one that can hold it.
        if (at < it->first) continue;
        if (at + 4 > it->first + it->second.size()) break;
        for (int i = 0; i < 4; ++i)
            it->second.data[at - it->first + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return;
    }
    throw std::logic_error("patch outside the written bytes");
}

void SparseBytes::PatchU64(std::uint64_t at, std::uint64_t value) {
    PatchU32(at, static_cast<std::uint32_t>(value));
    PatchU32(at + 4, static_cast<std::uint32_t>(value >> 32));
}

Bytes SparseBytes::Flat() const {
    if (size_ > (std::uint64_t{1} << 30)) throw std::logic_error("too large to hold in memory");
    Bytes flat = Bytes::Zeros(size_);
    for (const auto& [at, bytes] : pieces_)
        std::memcpy(flat.data.data() + at, bytes.bytes(), bytes.size());
    return flat;
}

void SparseBytes::Read(std::uint64_t at, std::uint8_t* out, std::size_t count) const {
    std::memset(out, 0, count);
    const std::uint64_t end = at + count;
    for (const auto& [start, bytes] : pieces_) {
        const std::uint64_t stop = start + bytes.size();
        if (stop <= at || start >= end) continue;
        // Only the overlap is copied: 8 bytes read at 10 from a piece covering 12 to 15 put 3
        // bytes at out + 2.
        const std::uint64_t from = std::max(start, at), to = std::min(stop, end);
        std::memcpy(out + (from - at), bytes.bytes() + (from - start), to - from);
    }
}

bool SparseBytes::WriteSparse(const std::string& path) const {
#ifdef _WIN32
    (void)path;
    return false;
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    for (const auto& [at, bytes] : pieces_)
        ok = ok && ::pwrite(fd, bytes.bytes(), bytes.size(), static_cast<off_t>(at)) ==
                       static_cast<ssize_t>(bytes.size());
    // Gives the file its full length when it ends in a hole, which no pwrite reaches.
    ok = ok && ::ftruncate(fd, static_cast<off_t>(size_)) == 0;
    struct stat status {};
    ok = ok && ::fstat(fd, &status) == 0 && status.st_blocks * 512 < (64 << 20);
    return ::close(fd) == 0 && ok;
#endif
}

} // namespace zebavi::test
