// The tool's system calls on POSIX systems: stat, lstat, realpath, open,
// rename and renameat2, chmod and chown, mkdir, fseeko, fstat, isatty, and
// the signal handlers.
#include "support/tool_system.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zebavi::tool {

const char kFolderSeparators[] = "/";

namespace {

FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::kRegular;
    if (S_ISDIR(mode)) return FileKind::kFolder;
    if (S_ISFIFO(mode)) return FileKind::kFifo;
    if (S_ISSOCK(mode)) return FileKind::kSocket;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
    return FileKind::kOther;
}

FileKind MissingKind(int error) {
    return error == ENOENT || error == ENOTDIR ? FileKind::kAbsent : FileKind::kUnknown;
}

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
void (*g_cleanup)() noexcept = nullptr;

void OnSignal(int signal) {
    const int saved = errno;
    if (g_cleanup != nullptr) g_cleanup();
    // SA_RESETHAND restored the default action; the signal, raised again,
    // is held until this handler returns, then ends the program.
    (void)raise(signal);
    errno = saved;
}

} // namespace

FileFacts LookUpFile(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return {MissingKind(errno), std::strerror(errno)};
    return {KindOf(info.st_mode), {}};
}

OutputFacts LookUpOutput(const std::string& path) {
    OutputFacts facts;
    struct stat name {};
    if (lstat(path.c_str(), &name) != 0) {
        facts.kind = MissingKind(errno);
        facts.error = std::strerror(errno);
        return facts;
    }
    facts.link = S_ISLNK(name.st_mode);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) { // a link that leads nowhere
        facts.kind = MissingKind(errno);
        facts.error = std::strerror(errno);
        return facts;
    }
    facts.kind = KindOf(info.st_mode);
    if (facts.kind != FileKind::kRegular) return facts;
    // Root may write any file; a file without a write bit is still read-only to the tool.
    facts.writable = access(path.c_str(), W_OK) == 0 && (info.st_mode & 0222) != 0;
    facts.target = path;
    if (facts.link) {
        char* real = realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            facts.kind = FileKind::kUnknown;
            facts.error = std::strerror(errno);
            return facts;
        }
        facts.target = real;
        std::free(real);
    }
    return facts;
}

bool KeepPermissions(const std::string& original, const std::string& replacement,
                     std::string* error) {
    struct stat info {};
    if (stat(original.c_str(), &info) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    // The owner where the system lets us (root), before the mode: a change of
    // owner clears the set-user-ID bits.
    if (info.st_uid != geteuid() || info.st_gid != getegid())
        (void)chown(replacement.c_str(), info.st_uid, info.st_gid);
    if (chmod(replacement.c_str(), info.st_mode & 07777) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    return true;
}

std::FILE* OpenInPlace(const std::string& path, std::string* error) {
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    std::FILE* stream = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (stream == nullptr) {
        *error = std::strerror(errno);
        if (fd >= 0) close(fd);
    }
    return stream;
}

std::FILE* OpenForUpdate(const std::string& path) {
    return std::fopen(path.c_str(), "r+b");
}

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    std::string name = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
    if (name.back() != '/') name += '/';
    return name;
}

void ClearSystemError() noexcept {
    errno = 0;
}

std::string LastSystemError() {
    return errno == 0 ? std::string() : std::strerror(errno);
}

std::string NameAsUtf8(const std::string& name) {
    return name;
}

void CallOnInterrupt(void (*cleanup)() noexcept) {
    g_cleanup = cleanup;
    for (const int signal : kInterrupts) {
        struct sigaction was {};
        if (sigaction(signal, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = OnSignal;
        action.sa_flags = SA_RESETHAND;
        sigfillset(&action.sa_mask); // one handler at a time
        (void)sigaction(signal, &action, nullptr);
    }
}

static_assert(sizeof(sigset_t) <= 128, "the saved mask fits InterruptsHeld");

InterruptsHeld::InterruptsHeld() noexcept : saved_{} {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kInterrupts)
        sigaddset(&held, signal);
    sigset_t before;
    (void)sigprocmask(SIG_BLOCK, &held, &before);
    std::memcpy(saved_, &before, sizeof before);
}

InterruptsHeld::~InterruptsHeld() {
    sigset_t before;
    std::memcpy(&before, saved_, sizeof before);
    (void)sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool RemoveFileNow(const char* path) noexcept {
    return unlink(path) == 0;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

NewFile MakeNewFile(const std::string& path, std::string* error) {
    // 0666 under the umask: the mode any new file gets.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = std::strerror(errno);
        return errno == EEXIST ? NewFile::kExists : NewFile::kFailed;
    }
    close(fd);
    return NewFile::kMade;
}

bool RenameOver(const std::string& from, const std::string& to, std::string* error) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    *error = std::strerror(errno);
    return false;
}

bool RenameNoReplace(const std::string& from, const std::string& to, std::string* error) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // File systems without it: a second name, then the first one removed.
    if ((errno == EINVAL || errno == ENOSYS) && link(from.c_str(), to.c_str()) == 0) {
        (void)unlink(from.c_str());
        return true;
    }
    *error = std::strerror(errno);
    return false;
}

bool MakeFolder(const std::string& path, std::string* error) {
    if (mkdir(path.c_str(), 0777) == 0) return true;
    *error = std::strerror(errno);
    return false;
}

bool SeekStream(std::FILE* stream, std::uint64_t offset) {
    return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::optional<std::uint64_t> RegularFileSize(std::FILE* stream) {
    struct stat info {};
    if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool StderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

void UseBinaryStandardStreams() {} // POSIX streams write bytes as they are

} // namespace zebavi::tool
