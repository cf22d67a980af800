#include "support/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "support/file_checks.h"
#include "support/tool_error.h"
#include "support/tool_system.h"

namespace zebavi::tool {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// Headers far apart (behind large chunks) are read a page at a time.
constexpr std::size_t kSparseFill = 4096;
constexpr std::uint64_t kBufferAlignment = 4096;

} // namespace

void MemorySource::Read(std::uint64_t offset, std::uint8_t* out, std::size_t count) const {
    if (count != 0) std::memcpy(out, bytes_ + offset, count);
}

FileSource::FileSource(const std::string& path) : path_(path) {
    RequireRegularFile(path); // before opening: opening a FIFO would wait for a writer
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) Fail(path + ": " + std::strerror(errno));
    // Asked again of the open file: the name may lead elsewhere by now.
    const std::optional<std::uint64_t> size = RegularFileSize(file_);
    if (!size) {
        (void)std::fclose(file_);
        Fail(path + ": not a regular file");
    }
    size_ = *size;
    // Every read fills the buffer or is a large read of its own: the
    // stream's buffer would only copy them once more.
    (void)std::setvbuf(file_, nullptr, _IONBF, 0);
}

FileSource::~FileSource() {
    (void)std::fclose(file_); // only read: nothing to lose
}

void FileSource::Read(std::uint64_t offset, std::uint8_t* out, std::size_t count) const {
    if (count > kBufferSize / 2) return ReadFile(offset, out, count);
    if (offset < bufferAt_ || offset - bufferAt_ + count > buffer_.size()) {
        // A full buffer while the reads lie close together (the last one
        // served more than one); one page, or the pages the read covers,
        // while each lands far from the one before.
        bufferAt_ = offset & ~(kBufferAlignment - 1);
        const std::uint64_t covered = offset + count - bufferAt_;
        const std::uint64_t fill =
            readsFromBuffer_ > 1
                ? kBufferSize
                : std::max<std::uint64_t>(kSparseFill, (covered + kBufferAlignment - 1) &
                                                           ~(kBufferAlignment - 1));
        buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(fill, size_ - bufferAt_)));
        readsFromBuffer_ = 0;
        ReadFile(bufferAt_, buffer_.data(), buffer_.size());
    }
    ++readsFromBuffer_;
    if (count != 0) std::memcpy(out, buffer_.data() + (offset - bufferAt_), count);
}

void FileSource::ReadFile(std::uint64_t offset, std::uint8_t* out, std::size_t count) const {
    if (count == 0) return;
    if (!ReadAt(file_, offset, out, count)) {
        buffer_.clear(); // what it holds may be cut short
        Fail(path_ + ": read error");
    }
}

} // namespace zebavi::tool
