// The tool's system calls on POSIX systems: stat, open, rename, mkdir,
// fseeko, fstat and isatty.
#include "support/tool_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zebavi::tool {

const char kFolderSeparators[] = "/";

FileFacts LookUpFile(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        // ENOTDIR means that a part of the path is not a folder, so nothing can exist under that
        // name. Other errors, such as a folder that may not be searched, leave open whether the
        // file exists.
        const FileKind kind =
            errno == ENOENT || errno == ENOTDIR ? FileKind::kAbsent : FileKind::kUnknown;
        return {kind, std::strerror(errno)};
    }
    const mode_t mode = info.st_mode;
    if (S_ISREG(mode)) return {FileKind::kRegular, {}};
    if (S_ISDIR(mode)) return {FileKind::kFolder, {}};
    if (S_ISFIFO(mode)) return {FileKind::kFifo, {}};
    if (S_ISSOCK(mode)) return {FileKind::kSocket, {}};
    if (S_ISCHR(mode) || S_ISBLK(mode)) return {FileKind::kDevice, {}};
    return {FileKind::kOther, {}};
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    // An inode number is unique only within its device, so both are needed.
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

// O_EXCL makes the check and the creation one step: of two processes trying the same name, one
// gets kExists. A symbolic link there counts as existing even when it leads nowhere.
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
    // Both names must be on one file system; rename does not copy data across.
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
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

bool SeekStream(std::FILE* stream, std::uint64_t offset) {
    // fseeko takes an off_t, where fseek takes a long that may have only 32 bits.
    return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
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
