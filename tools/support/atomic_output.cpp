#include "support/atomic_output.h"

#include <cerrno>
#include <cstring>

#include "support/run_settings.h"
#include "support/temporary_files.h"
#include "support/tool_error.h"
#include "support/tool_system.h"

namespace zebavi::tool {
namespace {

// Where the folder part of a name ends: after its last separator, or after
// a drive letter on Windows ("C:movie.avi").
std::size_t BaseStart(const std::string& path) {
    const std::size_t end = path.find_last_of(kFolderSeparators);
    return end == std::string::npos ? 0 : end + 1;
}

const char* KindName(FileKind kind) {
    switch (kind) {
    case FileKind::kFolder:
        return "a folder";
    case FileKind::kFifo:
        return "a FIFO";
    case FileKind::kSocket:
        return "a socket";
    case FileKind::kDevice:
        return "a device";
    default:
        return "not a regular file";
    }
}

} // namespace

AtomicOutput::AtomicOutput(std::string destination, OutputNeeds needs)
    : destination_(std::move(destination)) {
    const bool stream = needs == OutputNeeds::kStream;
    if (destination_ == "-") {
        if (!stream)
            Fail("standard output ('-') cannot take this output: it is written as a file the "
                 "tool seeks in; name a file");
        stream_ = stdout;
        Settings().stdoutCarriesData = true;
        return;
    }
    const std::size_t base = BaseStart(destination_);
    if (base == destination_.size()) Fail("'" + destination_ + "' is not a file name");
    const OutputFacts facts = LookUpOutput(destination_);
    const bool exists = facts.kind != FileKind::kAbsent || facts.link;
    if (exists && Settings().noOverwrite)
        Fail(destination_ + ": the output exists, and --no-overwrite keeps it");
    switch (facts.kind) {
    case FileKind::kAbsent:
        if (facts.link)
            Fail(destination_ + ": a symbolic link that leads nowhere (" + facts.error +
                 "); it is not written through");
        final_ = destination_;
        break;
    case FileKind::kRegular:
        if (!facts.writable) Fail(destination_ + ": the file is read-only; it is not replaced");
        final_ = facts.target;
        keepPermissions_ = true;
        break;
    case FileKind::kFifo:
    case FileKind::kDevice: {
        if (!stream)
            Fail(destination_ + ": " + KindName(facts.kind) +
                 ", where this output must be a regular file (it is written with sizes set at "
                 "the end); name a file");
        std::string error;
        stream_ = OpenInPlace(destination_, &error);
        if (stream_ == nullptr) Fail(destination_ + ": " + error);
        return;
    }
    case FileKind::kUnknown:
        Fail(destination_ + ": " + facts.error);
    default:
        Fail(destination_ + ": " + KindName(facts.kind) + "; it is not written");
    }
    // Beside what it replaces, so the final rename stays on one file system;
    // hidden on POSIX systems while it is written.
    const std::size_t at = BaseStart(final_);
    temp_ = MakeTemporaryFile(final_.substr(0, at) + "." + final_.substr(at) + ".", destination_);
}

AtomicOutput::~AtomicOutput() {
    if (stream_ != nullptr && stream_ != stdout) (void)std::fclose(stream_);
    if (!committed_ && !temp_.empty()) {
        (void)std::remove(temp_.c_str());
        ForgetTemporaryFile(temp_);
    }
}

void AtomicOutput::FailWrite(const char* what) const {
    Fail(destination_ + ": " + what + ": " + std::strerror(errno));
}

std::FILE* AtomicOutput::Stream() {
    if (stream_ == nullptr) {
        stream_ = OpenForUpdate(temp_);
        if (stream_ == nullptr) Fail(destination_ + ": " + std::strerror(errno));
    }
    return stream_;
}

void AtomicOutput::Write(const void* data, std::size_t size) {
    if (size != 0 && std::fwrite(data, 1, size, Stream()) != size) FailWrite("write error");
}

void AtomicOutput::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    if (!Seekable()) Fail(destination_ + ": cannot go back in a stream to set a size");
    std::FILE* stream = Stream();
    if (!SeekStream(stream, offset)) FailWrite("seek error");
    Write(data, size);
    if (std::fseek(stream, 0, SEEK_END) != 0) FailWrite("seek error");
}

void AtomicOutput::Commit() {
    if (stream_ != nullptr) {
        const bool failed = std::fflush(stream_) != 0 || std::ferror(stream_) != 0;
        const int error = errno;
        const bool closeFailed = stream_ != stdout && std::fclose(stream_) != 0;
        stream_ = nullptr;
        if (failed || closeFailed) {
            errno = failed ? error : errno;
            FailWrite("write error");
        }
    }
    committed_ = true;
    if (temp_.empty()) return; // written in place
    committed_ = false;
    std::string error;
    if (keepPermissions_ && !KeepPermissions(final_, temp_, &error))
        Fail(destination_ + ": its permissions cannot be kept: " + error);
    const bool renamed = Settings().noOverwrite ? RenameNoReplace(temp_, final_, &error)
                                                : RenameOver(temp_, final_, &error);
    if (!renamed) Fail(destination_ + ": " + error);
    ForgetTemporaryFile(temp_);
    committed_ = true;
}

} // namespace zebavi::tool
