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
// permissions a new file gets; error says why it failed.
[[nodiscard]] NewFile MakeNewFile(const std::string& path, std::string* error);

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

// Removes a file by name; safe in a signal handler.
bool RemoveFileNow(const char* path) noexcept;

// Makes a folder; error says why it could not.
[[nodiscard]] bool MakeFolder(const std::string& path, std::string* error);

// Sets the position of the stream, beyond 2 GiB too.
[[nodiscard]] bool SeekStream(std::FILE* stream, std::uint64_t offset);

// The size of what the stream reads, when it is a regular file.
[[nodiscard]] std::optional<std::uint64_t> RegularFileSize(std::FILE* stream);

// True when stderr is a terminal that takes the progress line's control codes.
[[nodiscard]] bool StderrIsTerminal();

// Makes stdin, stdout and stderr carry bytes as they are given, so every system
// prints the same bytes ("\n", never "\r\n").
void UseBinaryStandardStreams();

} // namespace zebavi::tool
