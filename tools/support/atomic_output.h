// Output files that appear whole or not at all, and never replace what is
// not theirs to replace. What a destination name leads to decides how it is
// written:
//
//   destination              written
//   a new name               to a temporary file beside it, renamed to it at Commit
//   a regular file           the same, over it, with its permissions (and owner,
//                            where the system lets us); refused when it is read-only
//   a symbolic link          through it: the link stays, its target is replaced as
//                            a regular file is; refused when it leads nowhere
//   a device or a FIFO       in place, as a stream (/dev/null, a pipe); refused where
//                            the writer needs a regular file (AVIOPEN, a patched size)
//   "-"                      standard output, for the commands whose output is one
//                            stream; reports go to stderr then
//   a folder, a socket       refused
//
// With -n (Settings().noOverwrite) anything that exists is refused. If
// Commit is never reached (an error was thrown), the destructor removes the
// temporary file, and an interrupt does too (support/temporary_files.h), so
// a failed command leaves nothing half-written behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace zebavi::tool {

// What the writer of an output needs of it.
enum class OutputNeeds {
    kStream,    // bytes in order: any destination above
    kSeekable,  // bytes in order and sizes patched at the end (WriteAt)
    kNamedFile, // a file it opens by name (TempPath), such as AVIOPEN
};

class AtomicOutput {
  public:
    // Creates the temporary file, or opens the stream; throws ToolError
    // naming the destination when it is refused or cannot be written.
    explicit AtomicOutput(std::string destination, OutputNeeds needs = OutputNeeds::kSeekable);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // Where to write: the temporary file's path (for writers that open files
    // by name, such as AVIOPEN; only with OutputNeeds::kNamedFile) ...
    [[nodiscard]] const std::string& TempPath() const noexcept { return temp_; }
    // ... or a stream on it, opened on first use.
    [[nodiscard]] std::FILE* Stream();
    // Writes all bytes to Stream(); throws ToolError, with the system's
    // reason, on a short write.
    void Write(const void* data, std::size_t size);
    // Writes at an absolute offset (for sizes patched at the end); only
    // where the output is seekable.
    void WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    // False for a device, a FIFO and standard output.
    [[nodiscard]] bool Seekable() const noexcept { return !temp_.empty(); }

    // Flushes and closes, and renames the temporary file to the destination.
    void Commit();

    [[nodiscard]] const std::string& Destination() const noexcept { return destination_; }

  private:
    [[noreturn]] void FailWrite(const char* what) const;

    std::string destination_;
    std::string final_; // what is replaced: the destination, or a link's target
    std::string temp_;  // empty when writing a stream in place
    std::FILE* stream_ = nullptr;
    bool keepPermissions_ = false;
    bool committed_ = false;
};

} // namespace zebavi::tool
