// The tool's system calls on Windows: the ANSI entry points (CreateFileA,
// MoveFileExA, CreateDirectoryA, DeleteFileA, GetFileAttributesA), so that
// names mean what they mean to the library's CreateFileA; the console's
// control handler; the C runtime's _fseeki64, _setmode, _isatty and
// _open_osfhandle.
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

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

NewFile MakeNewFile(const std::string& path, std::string* error, std::FILE** stream) {
    // Kept open: with every kind of sharing, as OpenForUpdate opens it, so that
    // the interrupt handler can remove it meanwhile.
    HANDLE handle =
        CreateFileA(path.c_str(), stream == nullptr ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE,
                    stream == nullptr ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        *error = ErrorText(code);
        return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? NewFile::kExists
                                                                         : NewFile::kFailed;
    }
    if (stream == nullptr) {
        CloseHandle(handle);
        return NewFile::kMade;
    }
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
    *stream = fd < 0 ? nullptr : _fdopen(fd, "r+b");
    if (*stream == nullptr) {
        *error = "cannot open it as a stream";
        if (fd < 0)
            CloseHandle(handle);
        else
            _close(fd);
        (void)DeleteFileA(path.c_str());
        return NewFile::kFailed;
    }
    return NewFile::kMade;
}

std::FILE* MakeNamelessFile(const std::string& /*folder*/) {
    return nullptr; // no such files: a temporary name is used
}

NewFile LinkNamelessFile(std::FILE* /*stream*/, const std::string& /*path*/, std::string* error) {
    *error = "files without a name are not supported";
    return NewFile::kFailed;
}

NewFile MakeNewPrivateFolder(const std::string& path, std::string* error) {
    // The folder's permissions are those it inherits: the user's own beside
    // the destination.
    if (CreateDirectoryA(path.c_str(), nullptr)) return NewFile::kMade;
    const DWORD code = GetLastError();
    *error = ErrorText(code);
    return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ? NewFile::kExists
                                                                     : NewFile::kFailed;
}

bool RenameOver(const std::string& from, const std::string& to, std::string* error) {
    // The C runtime's rename refuses an existing target on Windows.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    *error = ErrorText(GetLastError());
    return false;
}

bool RenameNoReplace(const std::string& from, const std::string& to, std::string* error) {
    if (MoveFileExA(from.c_str(), to.c_str(), 0)) return true;
    *error = ErrorText(GetLastError());
    return false;
}

OutputFacts LookUpOutput(const std::string& path) {
    OutputFacts facts;
    const FileFacts file = LookUpFile(path);
    facts.kind = file.kind;
    facts.error = file.error;
    if (facts.kind != FileKind::kRegular) return facts;
    facts.target = path;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    facts.writable =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    return facts;
}

bool KeepPermissions(const std::string&, const std::string&, std::string*) {
    return true; // a writable file's attributes are those of a new one
}

std::FILE* OpenInPlace(const std::string& path, std::string* error) {
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr) *error = std::strerror(errno);
    return stream;
}

std::FILE* OpenForUpdate(const std::string& path) {
    // FILE_SHARE_DELETE, which fopen does not give: the interrupt handler
    // removes the file while it is open.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "r+b");
    if (stream == nullptr) _close(fd);
    return stream;
}

std::string TemporaryFolder() {
    char folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH) return ".\\";
    return std::string(folder, length);
}

void ClearSystemError() noexcept {
    SetLastError(0);
    errno = 0;
}

std::string LastSystemError() {
    const DWORD code = GetLastError();
    if (code != 0) return ErrorText(code);
    return errno == 0 ? std::string() : std::strerror(errno);
}

std::string NameAsUtf8(const std::string& name) {
    if (name.empty()) return name;
    const int wide =
        MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    if (wide <= 0) return name;
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    (void)MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), text.data(),
                              wide);
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return name;
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    (void)WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

namespace {

// The handler runs on a thread of its own: it takes this lock and never
// gives it back, so that no temporary file is made after it has looked.
CRITICAL_SECTION g_interrupts;
INIT_ONCE g_interruptsMade = INIT_ONCE_STATIC_INIT;
void (*g_cleanup)() noexcept = nullptr;

BOOL CALLBACK MakeLock(PINIT_ONCE, PVOID, PVOID*) {
    InitializeCriticalSection(&g_interrupts);
    return TRUE;
}

CRITICAL_SECTION* Lock() {
    (void)InitOnceExecuteOnce(&g_interruptsMade, MakeLock, nullptr, nullptr);
    return &g_interrupts;
}

BOOL WINAPI OnControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        EnterCriticalSection(Lock());
        if (g_cleanup != nullptr) g_cleanup();
        // What the system's own handler ends a program with.
        ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    default:
        return FALSE;
    }
}

} // namespace

void CallOnInterrupt(void (*cleanup)() noexcept) {
    (void)Lock();
    g_cleanup = cleanup;
    (void)SetConsoleCtrlHandler(OnControl, TRUE);
}

InterruptsHeld::InterruptsHeld() noexcept : saved_{} {
    EnterCriticalSection(Lock());
}

InterruptsHeld::~InterruptsHeld() {
    LeaveCriticalSection(Lock());
}

bool RemoveFileNow(const char* path) noexcept {
    return DeleteFileA(path) != 0;
}

bool RemoveFolderNow(const char* path) noexcept {
    return RemoveDirectoryA(path) != 0;
}

bool MakeFolder(const std::string& path, std::string* error) {
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    *error = ErrorText(GetLastError());
    return false;
}

void ReserveSpace(std::FILE* /*stream*/, std::uint64_t /*offset*/,
                  std::uint64_t /*count*/) noexcept {} // written as it comes

bool WritePieces(std::FILE* stream, const WritePiece* pieces, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (pieces[i].size != 0 &&
            std::fwrite(pieces[i].data, 1, pieces[i].size, stream) != pieces[i].size)
            return false;
    return std::fflush(stream) == 0;
}

std::uint64_t CopyInSystem(std::FILE* /*from*/, std::uint64_t /*fromOffset*/, std::FILE* /*to*/,
                           std::uint64_t /*toOffset*/, std::uint64_t /*count*/) {
    return 0; // CopyFile copies whole files only: every byte goes through memory
}

bool ReadAt(std::FILE* stream, std::uint64_t offset, void* out, std::size_t count) {
    return SeekStream(stream, offset) && std::fread(out, 1, count, stream) == count;
}

bool SeekStream(std::FILE* stream, std::uint64_t offset) {
    return _fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) == 0;
}

std::optional<std::uint64_t> StreamPosition(std::FILE* stream) {
    const __int64 at = _ftelli64(stream);
    if (at < 0) return std::nullopt;
    return static_cast<std::uint64_t>(at);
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
    (void)_setmode(_fileno(stdin), _O_BINARY);
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)_setmode(_fileno(stderr), _O_BINARY);
}

} // namespace zebavi::tool
