// Output files that appear whole or not at all: the data goes to a temporary
// file in the destination's folder (so the final rename stays on one file
// system), and Commit renames it over the destination. If Commit is never
// reached (an error was thrown), the destructor removes the temporary file,
// so a failed command leaves nothing half-written behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace zebavi::tool {

class AtomicOutput {
  public:
    // Creates the temporary file; throws ToolError when the folder is not
    // writable.
    explicit AtomicOutput(std::string destination);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // Where to write: the temporary file's path (for writers that open files
    // by name, such as AVIOPEN) ...
    [[nodiscard]] const std::string& TempPath() const noexcept { return temp_; }
    // ... or a stream on it, opened on first use.
    [[nodiscard]] std::FILE* Stream();
    // Writes all bytes to Stream(); throws ToolError on a short write.
    void Write(const void* data, std::size_t size);
    // Writes at an absolute offset (for sizes patched at the end).
    void WriteAt(std::uint64_t offset, const void* data, std::size_t size);

    // Flushes, closes and renames the temporary file to the destination.
    void Commit();

    [[nodiscard]] const std::string& Destination() const noexcept { return destination_; }

  private:
    std::string destination_;
    std::string temp_;
    std::FILE* stream_ = nullptr;
    bool committed_ = false;
};

} // namespace zebavi::tool
