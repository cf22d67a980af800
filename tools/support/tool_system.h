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

// Makes a folder; error says why it could not.
[[nodiscard]] bool MakeFolder(const std::string& path, std::string* error);

// Sets the position of the stream, beyond 2 GiB too.
[[nodiscard]] bool SeekStream(std::FILE* stream, std::uint64_t offset);

// The size of what the stream reads, when it is a regular file.
[[nodiscard]] std::optional<std::uint64_t> RegularFileSize(std::FILE* stream);

// True when stderr is a terminal that takes the progress line's control codes.
[[nodiscard]] bool StderrIsTerminal();

// Makes stdout and stderr write bytes as they are given, so every system
// prints the same bytes ("\n", never "\r\n").
void UseBinaryStandardStreams();

} // namespace zebavi::tool
