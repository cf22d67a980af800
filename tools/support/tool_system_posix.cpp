// The tool's system calls on POSIX systems: stat, lstat, realpath, open,
// rename and renameat2, linkat, chmod and chown, mkdir and rmdir, writev,
// fallocate, copy_file_range, pread, fseeko, fstat, isatty, and the signal
// handlers.
#include "support/tool_system.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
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

bool RemoveFolderNow(const char* path) noexcept {
    return rmdir(path) == 0;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    // An inode number is unique only within its device, so both are needed.
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

NewFile MakeNewFile(const std::string& path, std::string* error, std::FILE** stream) {
    // 0666 under the umask: the mode any new file gets.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = std::strerror(errno);
        return errno == EEXIST ? NewFile::kExists : NewFile::kFailed;
    }
    if (stream == nullptr) {
        close(fd);
        return NewFile::kMade;
    }
    *stream = fdopen(fd, "r+b");
    if (*stream == nullptr) {
        *error = std::strerror(errno);
        close(fd);
        (void)unlink(path.c_str());
        return NewFile::kFailed;
    }
    return NewFile::kMade;
}

std::FILE* MakeNamelessFile(const std::string& folder) {
#if defined(__linux__) && defined(O_TMPFILE)
    // Linked by its /proc/self/fd name (AT_EMPTY_PATH takes a privilege), so
    // /proc must be there before a file is made that could not be linked.
    static const bool linkable = access("/proc/self/fd", X_OK) == 0;
    if (!linkable) return nullptr;
    // 0666 under the umask: the mode any new file gets.
    const int fd =
        open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr; // EOPNOTSUPP, EISDIR (older systems), ...: a named one then
    std::FILE* stream = fdopen(fd, "r+b");
    if (stream == nullptr) close(fd);
    return stream;
#else
    (void)folder;
    return nullptr;
#endif
}

NewFile LinkNamelessFile(std::FILE* stream, const std::string& path, std::string* error) {
    const std::string self = "/proc/self/fd/" + std::to_string(fileno(stream));
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return NewFile::kMade;
    *error = std::strerror(errno);
    return errno == EEXIST ? NewFile::kExists : NewFile::kFailed;
}

NewFile MakeNewPrivateFolder(const std::string& path, std::string* error) {
    if (mkdir(path.c_str(), 0700) == 0) return NewFile::kMade;
    *error = std::strerror(errno);
    return errno == EEXIST ? NewFile::kExists : NewFile::kFailed;
}

bool RenameOver(const std::string& from, const std::string& to, std::string* error) {
    // Both names must be on one file system; rename does not copy data across.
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
    // The umask trims 0777. Parents are not made, and a name already taken is a failure, even by a
    // folder.
    if (mkdir(path.c_str(), 0777) == 0) return true;
    *error = std::strerror(errno);
    return false;
}

void ReserveSpace(std::FILE* stream, std::uint64_t offset, std::uint64_t count) noexcept {
#ifdef __linux__
    constexpr std::uint64_t kMaxOffset = std::uint64_t{1} << 62;
    if (offset > kMaxOffset || count > kMaxOffset || count == 0) return;
    (void)fallocate(fileno(stream), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                    static_cast<off_t>(count));
#else
    (void)stream, (void)offset, (void)count;
#endif
}

bool WritePieces(std::FILE* stream, const WritePiece* pieces, std::size_t count) {
    if (std::fflush(stream) != 0) return false;
    constexpr std::size_t kMaxPieces = 16;
    iovec vectors[kMaxPieces];
    std::size_t first = 0, offset = 0; // the next byte: of pieces[first], at offset
    for (;;) {
        while (first < count && pieces[first].size == offset) {
            ++first;
            offset = 0;
        }
        if (first == count) return true;
        std::size_t n = 0;
        for (std::size_t i = first; i < count && n < kMaxPieces; ++i, ++n) {
            const std::size_t skip = i == first ? offset : 0;
            vectors[n].iov_base =
                const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(pieces[i].data) + skip);
            vectors[n].iov_len = pieces[i].size - skip;
        }
        const ssize_t written = writev(fileno(stream), vectors, static_cast<int>(n));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        // On past what was written: whole pieces, then into the next.
        auto left = static_cast<std::size_t>(written);
        while (first < count && left >= pieces[first].size - offset) {
            left -= pieces[first].size - offset;
            offset = 0;
            ++first;
        }
        offset += left;
    }
}

std::uint64_t CopyInSystem(std::FILE* from, std::uint64_t fromOffset, std::FILE* to,
                           std::uint64_t toOffset, std::uint64_t count) {
    std::uint64_t done = 0;
#ifdef __linux__
    // Offsets that pass off_t's range are left to the copy through memory.
    constexpr std::uint64_t kMaxOffset = std::uint64_t{1} << 62;
    if (fromOffset > kMaxOffset || toOffset > kMaxOffset || count > kMaxOffset) return 0;
    auto in = static_cast<off64_t>(fromOffset), out = static_cast<off64_t>(toOffset);
    while (done < count) {
        // At most 1 GiB a call: the system copies no more in one.
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(count - done, std::uint64_t{1} << 30));
        const ssize_t copied = copy_file_range(fileno(from), &in, fileno(to), &out, piece, 0);
        if (copied > 0) {
            done += static_cast<std::uint64_t>(copied);
            continue;
        }
        if (copied < 0 && errno == EINTR) continue;
        // Refused for these files or by this system (EXDEV, ENOSYS,
        // EOPNOTSUPP, EINVAL), an error, or the input ended early (0).
        break;
    }
#else
    (void)from, (void)fromOffset, (void)to, (void)toOffset, (void)count;
#endif
    return done;
}

bool ReadAt(std::FILE* stream, std::uint64_t offset, void* out, std::size_t count) {
    auto* bytes = static_cast<std::uint8_t*>(out);
    while (count != 0) {
        const ssize_t got = pread(fileno(stream), bytes, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        count -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

bool SeekStream(std::FILE* stream, std::uint64_t offset) {
    // fseeko takes an off_t, where fseek takes a long that may have only 32 bits.
    return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::optional<std::uint64_t> StreamPosition(std::FILE* stream) {
    const off_t at = ftello(stream);
    if (at < 0) return std::nullopt;
    return static_cast<std::uint64_t>(at);
}

std::optional<std::uint64_t> RegularFileSize(std::FILE* stream) {
    struct stat info {};
    // Asking the descriptor describes the file actually open, even if its name has since been
    // given to another.
    if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool StderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

void UseBinaryStandardStreams() {} // POSIX streams write bytes as they are

} // namespace zebavi::tool
