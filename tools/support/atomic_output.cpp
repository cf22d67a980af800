#include "support/atomic_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "support/byte_source.h"
#include "support/file_checks.h"
#include "support/run_settings.h"
#include "support/temporary_files.h"
#include "support/tool_error.h"
#include "support/tool_system.h"

namespace zebavi::tool {
namespace {

// The pieces a copy through memory reads and writes: 256 KiB, which stays in
// the processor's cache between the read and the write.
constexpr std::size_t kCopyPiece = 256 * 1024;
// Where the system's copy starts (a multiple of it in the output), and the
// least it is asked for.
constexpr std::uint64_t kSystemCopyAlignment = 2 * 1024 * 1024;
constexpr std::uint64_t kSmallestSystemCopy = 64 * 1024;

// Where the folder part of a name ends: after its last separator, or after
// a drive letter on Windows ("C:movie.avi").
std::size_t BaseStart(const std::string& path) {
    const std::size_t end = path.find_last_of(kFolderSeparators);
    return end == std::string::npos ? 0 : end + 1;
}

} // namespace

AtomicOutput::AtomicOutput(std::string destination, OutputNeeds needs, OutputBuffer buffer)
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
            Fail(destination_ + ": " + FileKindName(facts.kind, "not a regular file") +
                 ", where this output must be a regular file (it is written with sizes set at "
                 "the end); name a file");
        std::string error;
        stream_ = OpenInPlace(destination_, &error);
        if (stream_ == nullptr) Fail(destination_ + ": " + error);
        if (buffer == OutputBuffer::kNone) (void)std::setvbuf(stream_, nullptr, _IONBF, 0);
        return;
    }
    case FileKind::kUnknown:
        Fail(destination_ + ": " + facts.error);
    default:
        Fail(destination_ + ": " + FileKindName(facts.kind, "not a regular file") +
             "; it is not written");
    }
    // Beside what it replaces, so the final rename stays on one file system;
    // hidden on POSIX systems while it is written.
    const std::size_t at = BaseStart(final_);
    const std::string stem = final_.substr(0, at) + "." + final_.substr(at) + ".";
    if (needs == OutputNeeds::kCreatedByName) {
        folder_ = MakeTemporaryFolder(stem, destination_);
        temp_ = folder_ + "/" + final_.substr(at);
        ListTemporaryFile(temp_, destination_);
        return;
    }
    seekable_ = true;
    // A stream to a new name: a file without a name in the destination's
    // folder, which takes the name at Commit (no temporary name, nothing
    // for an interrupt to remove), where the system has such files.
    if (needs != OutputNeeds::kNamedFile && facts.kind == FileKind::kAbsent) {
        stream_ = MakeNamelessFile(final_.substr(0, at));
        nameless_ = stream_ != nullptr;
    }
    // Otherwise a temporary name, kept open from its making for the writers
    // of streams: one open a file.
    if (!nameless_)
        temp_ = MakeTemporaryFile(stem, destination_,
                                  needs == OutputNeeds::kNamedFile ? nullptr : &stream_);
    if (stream_ != nullptr && buffer == OutputBuffer::kNone)
        (void)std::setvbuf(stream_, nullptr, _IONBF, 0);
}

AtomicOutput::~AtomicOutput() {
    if (stream_ != nullptr && stream_ != stdout) (void)std::fclose(stream_);
    if (!committed_ && !temp_.empty()) {
        (void)std::remove(temp_.c_str());
        ForgetTemporaryFile(temp_);
    }
    if (!folder_.empty()) {
        (void)RemoveFolderNow(folder_.c_str());
        ForgetTemporaryFile(folder_);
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

void AtomicOutput::Write(const void* first, std::size_t firstSize, const void* second,
                         std::size_t secondSize) {
    const WritePiece pieces[] = {{first, firstSize}, {second, secondSize}};
    if (!WritePieces(Stream(), pieces, 2)) FailWrite("write error");
}

void AtomicOutput::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    if (!Seekable()) Fail(destination_ + ": cannot go back in a stream to set a size");
    std::FILE* stream = Stream();
    if (!SeekStream(stream, offset)) FailWrite("seek error");
    Write(data, size);
    if (std::fseek(stream, 0, SEEK_END) != 0) FailWrite("seek error");
}

void AtomicOutput::CopyFrom(const FileSource& in, std::uint64_t offset, std::uint64_t count) {
    if (!Seekable()) Fail(destination_ + ": the output cannot take a copy inside the system");
    std::FILE* stream = Stream();
    // At the end, where every write leaves it; sought, so that the stream
    // knows it after writes it did not make (WritePieces).
    if (std::fflush(stream) != 0) FailWrite("write error");
    if (std::fseek(stream, 0, SEEK_END) != 0) FailWrite("seek error");
    const std::optional<std::uint64_t> at = StreamPosition(stream);
    if (!at) FailWrite("seek error");
    // The system's copy from an offset of the output that is a multiple of
    // 2 MiB, the largest piece its page cache keeps (a copy that starts
    // elsewhere is a third slower on ext4); the bytes before it, and a copy
    // too small to be worth a call, go through memory.
    const std::uint64_t head =
        std::min(count, (kSystemCopyAlignment - *at % kSystemCopyAlignment) % kSystemCopyAlignment);
    std::uint64_t copied = 0;
    if (count - head >= kSmallestSystemCopy) {
        // The blocks at once, ahead of the copy: ext4 then writes them a
        // fifth faster.
        ReserveSpace(stream, *at, count);
        CopyThroughMemory(in, offset, head);
        copied = head + CopyInSystem(in.Stream(), offset + head, stream, *at + head, count - head);
        if (!SeekStream(stream, *at + copied)) FailWrite("seek error");
    }
    CopyThroughMemory(in, offset + copied, count - copied);
}

void AtomicOutput::CopyThroughMemory(const FileSource& in, std::uint64_t offset,
                                     std::uint64_t count) {
    if (count == 0) return;
    std::FILE* stream = Stream();
    if (std::fflush(stream) != 0) FailWrite("write error");
    if (std::fseek(stream, 0, SEEK_END) != 0) FailWrite("seek error");
    const std::optional<std::uint64_t> at = StreamPosition(stream);
    if (!at) FailWrite("seek error");
    // Pieces that end on multiples of their size in the output: each write
    // fills whole pages.
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(kCopyPiece, count)));
    std::uint64_t to = *at;
    while (count != 0) {
        const auto piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(kCopyPiece - to % kCopyPiece, count));
        in.Read(offset, buffer.data(), piece);
        const WritePiece whole{buffer.data(), piece};
        if (!WritePieces(stream, &whole, 1)) FailWrite("write error");
        offset += piece;
        to += piece;
        count -= piece;
    }
}

void AtomicOutput::Commit() {
    if (nameless_) return CommitNameless();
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
    if (!folder_.empty()) { // empty now
        (void)RemoveFolderNow(folder_.c_str());
        ForgetTemporaryFile(folder_);
        folder_.clear();
    }
}

void AtomicOutput::CommitNameless() {
    if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) FailWrite("write error");
    std::string error;
    NewFile linked = LinkNamelessFile(stream_, final_, &error);
    if (linked == NewFile::kExists && !Settings().noOverwrite) {
        // A file of that name came while this one was written: replaced, as
        // a file there from the start would have been, through a temporary
        // name.
        const std::size_t at = BaseStart(final_);
        temp_ = LinkTemporaryName(stream_, final_.substr(0, at) + "." + final_.substr(at) + ".",
                                  destination_);
        linked = RenameOver(temp_, final_, &error) ? NewFile::kMade : NewFile::kFailed;
        if (linked == NewFile::kMade) ForgetTemporaryFile(temp_);
    }
    if (linked != NewFile::kMade) Fail(destination_ + ": " + error);
    temp_.clear();
    committed_ = true;
    // Named: a failure to close no longer takes it back.
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!closed) FailWrite("write error");
}

} // namespace zebavi::tool
