// The tool's system calls on Windows: the ANSI entry points (CreateFileA,
// MoveFileExA, CreateDirectoryA), so that names mean what they mean to the
// library's CreateFileA; the C runtime's _fseeki64, _setmode and _isatty.
//
// <windows.h> stays inside this file: it defines RGB, GetObject, DeleteObject
// and more as macros, names the toolkit's headers declare themselves.
#include "support/tool_system.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace zebavi::tool {

const char kFolderSeparators[] = "/\\:";

namespace {

// The message for a system error code; the common ones in the words the
// POSIX build prints, so that a message reads the same on both.
std::string ErrorText(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return "Permission denied";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return "File exists";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "No space left on device";
    default:
        break;
    }
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' '))
        message.pop_back();
    return message.empty() ? "system error " + std::to_string(code) : message;
}

bool IsAbsent(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// A handle on whatever the name leads to, for its facts only: no access to
// the data, every kind of sharing, and folders too (backup semantics).
class Probe {
  public:
    explicit Probe(const std::string& path)
        : handle_(CreateFileA(path.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)),
          error_(handle_ == INVALID_HANDLE_VALUE ? GetLastError() : 0) {}
    ~Probe() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    [[nodiscard]] HANDLE Handle() const noexcept { return handle_; }
    [[nodiscard]] DWORD Error() const noexcept { return error_; }

  private:
    HANDLE handle_;
    DWORD error_;
};

} // namespace

FileFacts LookUpFile(const std::string& path) {
    const Probe probe(path);
    if (probe.Handle() == INVALID_HANDLE_VALUE)
        return {IsAbsent(probe.Error()) ? FileKind::kAbsent : FileKind::kUnknown,
                ErrorText(probe.Error())};
    switch (GetFileType(probe.Handle())) {
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(probe.Handle(), &info))
            return {FileKind::kUnknown, ErrorText(GetLastError())};
        return {(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kFolder
                                                                        : FileKind::kRegular,
                {}};
    }
    case FILE_TYPE_PIPE:
        return {FileKind::kFifo, {}}; // a named pipe, Windows' FIFO
    case FILE_TYPE_CHAR:
        return {FileKind::kDevice, {}}; // NUL, CON, COM1, ...
    default:
        return {FileKind::kOther, {}};
    }
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    const Probe probe(path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (probe.Handle() == INVALID_HANDLE_VALUE ||
        !GetFileInformationByHandle(probe.Handle(), &info))
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

NewFile MakeNewFile(const std::string& path, std::string* error) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        *error = ErrorText(code);
        return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? NewFile::kExists
                                                                         : NewFile::kFailed;
    }
    CloseHandle(handle);
    return NewFile::kMade;
}

bool RenameOver(const std::string& from, const std::string& to, std::string* error) {
    // The C runtime's rename refuses an existing target on Windows.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    *error = ErrorText(GetLastError());
    return false;
}

bool MakeFolder(const std::string& path, std::string* error) {
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    *error = ErrorText(GetLastError());
    return false;
}

bool SeekStream(std::FILE* stream, std::uint64_t offset) {
    return _fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) == 0;
}

std::optional<std::uint64_t> RegularFileSize(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    LARGE_INTEGER size{};
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileSizeEx(handle, &size))
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

bool StderrIsTerminal() {
    if (_isatty(_fileno(stderr)) == 0) return false;
    // The line is rewritten with "\r" and erased with ESC [ K, which a
    // console takes once asked to; one that will not gets no progress line.
    const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(console, &mode) &&
           SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void UseBinaryStandardStreams() {
    // Text mode would write every "\n" as "\r\n": the reports and messages
    // stay byte for byte those of the POSIX build.
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)_setmode(_fileno(stderr), _O_BINARY);
}

} // namespace zebavi::tool
