// What the tool asks of the operating system beyond the standard library,
// with one implementation per system (tool_system_posix.cpp,
// tool_system_windows.cpp) chosen by the build, as the library's platform/os.
// Names are the narrow strings as given: bytes on POSIX systems, the ANSI
// code page on Windows, as the library's AVIOPEN takes them (std::filesystem
// would read them as Latin-1 there).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace zebavi::tool {

// The characters that end the folder part of a name: "/" on POSIX systems;
// "/", the backslash and the colon of a drive letter on Windows.
extern const char kFolderSeparators[];

enum class FileKind { kAbsent, kUnknown, kRegular, kFolder, kFifo, kSocket, kDevice, kOther };

struct FileFacts {
    FileKind kind = FileKind::kUnknown;
    std::string error; // why, when the kind is kAbsent or kUnknown
};

// What the name leads to, following links. Nothing is read, and nothing
// waits: a FIFO or a pipe is told at once.
[[nodiscard]] FileFacts LookUpFile(const std::string& path);

// The file a name leads to, the same for every name of it (device and file
// number on POSIX systems; volume serial number and file index on Windows).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};
[[nodiscard]] std::optional<FileIdentity> IdentityOf(const std::string& path);

enum class NewFile { kMade, kExists, kFailed };
// Makes an empty file of that name, only when there is none yet, with the
// permissions a new file gets; error says why it failed. With `stream`, the
// file made stays open there to read and write, as OpenForUpdate opens it.
[[nodiscard]] NewFile MakeNewFile(const std::string& path, std::string* error,
                                  std::FILE** stream = nullptr);
// A file without a name yet in the folder (empty: the current one), open to
// read and write (O_TMPFILE on Linux): written, then given its name by
// LinkNamelessFile. One that never gets a name is gone when the program
// ends, however it ends: an interrupt has nothing to remove. Null where the
// system or the file system has no such files (a temporary name is used
// then).
[[nodiscard]] std::FILE* MakeNamelessFile(const std::string& folder);
// Gives the nameless file the name `path` in its folder, only when there is
// no file of that name (kExists then).
[[nodiscard]] NewFile LinkNamelessFile(std::FILE* stream, const std::string& path,
                                       std::string* error);

// Makes a folder of that name that only this user may enter, only when
// there is none yet.
[[nodiscard]] NewFile MakeNewPrivateFolder(const std::string& path, std::string* error);

// Moves the file `from` to the name `to`, replacing a file there.
[[nodiscard]] bool RenameOver(const std::string& from, const std::string& to, std::string* error);

// The same, but never over a file that exists (error says "File exists").
[[nodiscard]] bool RenameNoReplace(const std::string& from, const std::string& to,
                                   std::string* error);

// What an output's name leads to, as the tool writes it.
struct OutputFacts {
    FileKind kind = FileKind::kUnknown; // of what the name leads to, links followed;
                                        // kAbsent for a link that leads nowhere
    bool link = false;                  // the name itself is a symbolic link
    std::string target;   // a regular file: its own name, a link's target by its real path
    bool writable = true; // a regular file: its permissions let this user write it
    std::string error;    // why, when the kind is kAbsent or kUnknown
};
[[nodiscard]] OutputFacts LookUpOutput(const std::string& path);

// Gives `replacement` the permissions (and, where it may, the owner) of
// `original`, which it is about to replace.
[[nodiscard]] bool KeepPermissions(const std::string& original, const std::string& replacement,
                                   std::string* error);

// Opens a file that exists and is no regular file (a device, a FIFO) for
// writing, as it is: nothing is created or cut. Null, with error, on failure.
[[nodiscard]] std::FILE* OpenInPlace(const std::string& path, std::string* error);

// Opens an existing file to read and write ("r+b"); on Windows others may
// delete it meanwhile, so that an interrupt can remove it while it is open.
[[nodiscard]] std::FILE* OpenForUpdate(const std::string& path);

// Where temporary files of no other place go: TMPDIR or /tmp; the user's
// temporary folder on Windows. Ends with a separator.
[[nodiscard]] std::string TemporaryFolder();

// The system's last error (errno; GetLastError on Windows) in its words,
// empty when there is none: what a library call that failed without a reason
// left behind. Clear it before the call.
void ClearSystemError() noexcept;
[[nodiscard]] std::string LastSystemError();

// A name as UTF-8, for JSON: bytes as they are on POSIX systems; from the
// ANSI code page on Windows.
[[nodiscard]] std::string NameAsUtf8(const std::string& name);

// --- Interrupts (support/temporary_files.h). ---

// Calls `cleanup` when an interrupt arrives (INT, TERM, HUP not ignored at
// start; the console's Ctrl-C, Ctrl-Break and closing on Windows), then ends
// the program as the interrupt would have.
void CallOnInterrupt(void (*cleanup)() noexcept);

// Holds interrupts off while it lives: they arrive when it ends.
class InterruptsHeld {
  public:
    InterruptsHeld() noexcept;
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

  private:
    unsigned char saved_[128]; // the signal mask held (sigset_t on POSIX)
};

// Removes a file, or an empty folder, by name; safe in a signal handler.
bool RemoveFileNow(const char* path) noexcept;
bool RemoveFolderNow(const char* path) noexcept;

// Makes a folder; error says why it could not.
[[nodiscard]] bool MakeFolder(const std::string& path, std::string* error);

// Bytes to write, one piece of several.
struct WritePiece {
    const void* data;
    std::size_t size;
};
// Flushes the stream, then writes the pieces one after another where its
// file stands, in one system call where the system gathers pieces (writev):
// a picture's header and rows reach the file as one write, without a copy
// that joins them. False, with errno, when not all could be written. The
// stream's idea of its position is not kept: seek (SeekStream, or to the
// end) before asking it.
[[nodiscard]] bool WritePieces(std::FILE* stream, const WritePiece* pieces, std::size_t count);

// Asks the file system to allocate the `count` bytes at `offset` of the
// stream's file before the writes that fill them, without changing its size
// (fallocate with FALLOC_FL_KEEP_SIZE on Linux; nothing elsewhere): ext4
// then takes a fifth less time to write them. Only for bytes that will be
// written (a reservation past the end would stay). A refusal changes
// nothing: the writes meet a full disk themselves.
void ReserveSpace(std::FILE* stream, std::uint64_t offset, std::uint64_t count) noexcept;

// Copies `count` bytes of the file `from` at `fromOffset` to the file `to` at
// `toOffset` inside the system, without passing them through this program
// (copy_file_range: a block-sharing file system shares the blocks, others
// copy within the kernel); the streams' positions are not used or moved.
// Gives the bytes copied. The rest, when it stops short (across file
// systems, a system without it, Windows: every byte; or an error), is the
// caller's to copy through memory, which meets and reports an error that
// stopped the system's copy (a full disk, an I/O error) in its own words.
[[nodiscard]] std::uint64_t CopyInSystem(std::FILE* from, std::uint64_t fromOffset, std::FILE* to,
                                         std::uint64_t toOffset, std::uint64_t count);

// Reads `count` bytes at `offset` of the file the stream reads, without
// using or moving the stream's position (pread on POSIX systems); false when
// not all of them could be read.
[[nodiscard]] bool ReadAt(std::FILE* stream, std::uint64_t offset, void* out, std::size_t count);

// Sets the position of the stream, beyond 2 GiB too.
[[nodiscard]] bool SeekStream(std::FILE* stream, std::uint64_t offset);

// The position of the stream, beyond 2 GiB too.
[[nodiscard]] std::optional<std::uint64_t> StreamPosition(std::FILE* stream);

// The size of what the stream reads, when it is a regular file.
[[nodiscard]] std::optional<std::uint64_t> RegularFileSize(std::FILE* stream);

// True when stderr is a terminal that takes the progress line's control codes.
[[nodiscard]] bool StderrIsTerminal();

// Makes stdin, stdout and stderr carry bytes as they are given, so every system
// prints the same bytes ("\n", never "\r\n").
void UseBinaryStandardStreams();

} // namespace zebavi::tool
