#include "support/atomic_output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

AtomicOutput::AtomicOutput(std::string destination) : destination_(std::move(destination)) {
    if (destination_.empty() || destination_.back() == '/')
        Fail("'" + destination_ + "' is not a file name");
    std::string pattern = FolderOf(destination_) + "/." + BaseOf(destination_) + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) Fail(destination_ + ": cannot create a file there: " + std::strerror(errno));
    // mkstemp makes the file private; give it the mode a new file would get.
    const mode_t mask = umask(0);
    umask(mask);
    (void)fchmod(fd, 0666 & ~mask);
    close(fd);
    temp_ = std::move(pattern);
}

AtomicOutput::~AtomicOutput() {
    if (stream_ != nullptr) (void)std::fclose(stream_);
    if (!committed_) unlink(temp_.c_str());
}

std::FILE* AtomicOutput::Stream() {
    if (stream_ == nullptr) {
        stream_ = std::fopen(temp_.c_str(), "r+b");
        if (stream_ == nullptr) Fail(destination_ + ": " + std::strerror(errno));
    }
    return stream_;
}

void AtomicOutput::Write(const void* data, std::size_t size) {
    if (size != 0 && std::fwrite(data, 1, size, Stream()) != size)
        Fail(destination_ + ": write error: " + std::strerror(errno));
}

void AtomicOutput::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    std::FILE* stream = Stream();
    if (fseeko(stream, static_cast<off_t>(offset), SEEK_SET) != 0)
        Fail(destination_ + ": seek error: " + std::strerror(errno));
    Write(data, size);
    if (fseeko(stream, 0, SEEK_END) != 0)
        Fail(destination_ + ": seek error: " + std::strerror(errno));
}

void AtomicOutput::Commit() {
    if (stream_ != nullptr) {
        const bool failed = std::fflush(stream_) != 0 || std::ferror(stream_) != 0;
        const bool closeFailed = std::fclose(stream_) != 0;
        stream_ = nullptr;
        if (failed || closeFailed) Fail(destination_ + ": write error: " + std::strerror(errno));
    }
    if (std::rename(temp_.c_str(), destination_.c_str()) != 0)
        Fail(destination_ + ": " + std::strerror(errno));
    committed_ = true;
}

} // namespace zebavi::tool
