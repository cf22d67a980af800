// Output files that appear whole or not at all, and never replace what is
// not theirs to replace. What a destination name leads to decides how it is
// written:
//
//   destination              written
//   a new name               to a temporary file beside it, renamed to it at Commit;
//                            a stream to a file without a name in its folder, which
//                            takes the name at Commit, where the system has such
//                            files (Linux); for a writer that creates the file by
//                            its name, in a new folder beside it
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

class FileSource;

// What the writer of an output needs of it.
enum class OutputNeeds {
    kStream,    // bytes in order: any destination above
    kSeekable,  // bytes in order and sizes patched at the end (WriteAt)
    kNamedFile, // a file it opens by name (TempPath) as well as through Stream()
    // A file it creates by name (TempPath), such as AVIOPEN with MMIO_CREATE:
    // the name lies in a new folder of this user's beside the destination,
    // where nothing is in its way, so that the writer makes the file rather
    // than cut one made for it: on ext4, cutting a file (even an empty one)
    // makes closing it write all its data out before close returns.
    kCreatedByName,
};

// How Write reaches the file.
enum class OutputBuffer {
    kBuffered, // through the stream's buffer: many small pieces
    kNone,     // each Write straight to the system: a few large pieces (a picture's
               // header and its rows), which a buffer would only copy and split
};

class AtomicOutput {
  public:
    // Creates the temporary file, or opens the stream; throws ToolError
    // naming the destination when it is refused or cannot be written.
    explicit AtomicOutput(std::string destination, OutputNeeds needs = OutputNeeds::kSeekable,
                          OutputBuffer buffer = OutputBuffer::kBuffered);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // Where to write: the temporary file's path (for writers that open files
    // by name, such as AVIOPEN; only with kNamedFile and kCreatedByName) ...
    [[nodiscard]] const std::string& TempPath() const noexcept { return temp_; }
    // ... or a stream on it, opened on first use.
    [[nodiscard]] std::FILE* Stream();
    // Writes all bytes to Stream(); throws ToolError, with the system's
    // reason, on a short write.
    void Write(const void* data, std::size_t size);
    // Writes two pieces one after the other, as one write where the system
    // gathers pieces (WritePieces): a picture's header and its rows.
    void Write(const void* first, std::size_t firstSize, const void* second,
               std::size_t secondSize);
    // Writes at an absolute offset (for sizes patched at the end); only
    // where the output is seekable.
    void WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    // Appends `count` bytes of the file `in` from `offset` on: copied inside
    // the system where it can (support/tool_system.h, CopyInSystem), through
    // memory otherwise; only where the output is seekable.
    void CopyFrom(const FileSource& in, std::uint64_t offset, std::uint64_t count);
    // False for a device, a FIFO and standard output.
    [[nodiscard]] bool Seekable() const noexcept { return seekable_; }

    // Flushes and closes, and renames the temporary file to the destination.
    void Commit();

    [[nodiscard]] const std::string& Destination() const noexcept { return destination_; }

  private:
    [[noreturn]] void FailWrite(const char* what) const;
    void CommitNameless();
    void CopyThroughMemory(const FileSource& in, std::uint64_t offset, std::uint64_t count);

    std::string destination_;
    std::string final_;  // what is replaced: the destination, or a link's target
    std::string temp_;   // empty when writing in place or without a name
    std::string folder_; // kCreatedByName: the folder temp_ lies in
    std::FILE* stream_ = nullptr;
    bool seekable_ = false;
    bool nameless_ = false; // stream_ is a file without a name (MakeNamelessFile)
    bool keepPermissions_ = false;
    bool committed_ = false;
};

} // namespace zebavi::tool
