// Bytes read by offset, from memory or from a file: the one way the tool's
// readers of RIFF files (the forms of an AVI file, repair's walk, WAV files)
// and of a file's first bytes get at them. Each reader asks for the bytes it
// decodes and never learns where they come from, so that one reader serves
// a file on disk, a buffer in a test and a fuzzer's input alike.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zebavi::tool {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    [[nodiscard]] virtual std::uint64_t Size() const = 0;
    // Copies the `count` bytes at `offset`, a range inside the source, into
    // `out`; throws ToolError when they cannot be read.
    virtual void Read(std::uint64_t offset, std::uint8_t* out, std::size_t count) const = 0;

    // Read, when the source holds all `count` bytes at `offset`; false, with
    // nothing read, when it holds fewer.
    [[nodiscard]] bool ReadWithin(std::uint64_t offset, std::uint8_t* out,
                                  std::size_t count) const {
        if (offset > Size() || count > Size() - offset) return false;
        Read(offset, out, count);
        return true;
    }
};

// Bytes in memory, which the source does not own.
class MemorySource final : public ByteSource {
  public:
    MemorySource(const std::uint8_t* bytes, std::uint64_t size) : bytes_(bytes), size_(size) {}
    [[nodiscard]] std::uint64_t Size() const override { return size_; }
    void Read(std::uint64_t offset, std::uint8_t* out, std::size_t count) const override;

  private:
    const std::uint8_t* bytes_;
    std::uint64_t size_;
};

// A regular file, read through a buffer around the last small read: 64 KiB
// while the reads lie close to one another (the walks read headers of small
// chunks), a page while each lands far from the last (headers between large
// chunks); and straight into the caller's memory for reads of more than 32
// KiB. Its size is the one it had when it was opened.
class FileSource final : public ByteSource {
  public:
    // Throws ToolError naming the file when it is not a regular file or
    // cannot be opened.
    explicit FileSource(const std::string& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    [[nodiscard]] std::uint64_t Size() const override { return size_; }
    void Read(std::uint64_t offset, std::uint8_t* out, std::size_t count) const override;
    // The stream it reads through, for copies inside the system
    // (AtomicOutput::CopyFrom), which neither use nor move its position.
    [[nodiscard]] std::FILE* Stream() const noexcept { return file_; }

  private:
    void ReadFile(std::uint64_t offset, std::uint8_t* out, std::size_t count) const;

    std::string path_;
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
    mutable std::vector<std::uint8_t> buffer_;
    mutable std::uint64_t bufferAt_ = 0;
    mutable unsigned readsFromBuffer_ = 2; // since it was filled; the first fill is full
};

} // namespace zebavi::tool
