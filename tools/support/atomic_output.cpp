/*
 * Collects output in a new file beside the destination and gives it the destination's name only in
 * Commit, so a failure before that leaves the destination as it was. The constructor makes the
 * file, the first use of Stream opens it, and the destructor removes it unless Commit succeeded.
 */
#include "support/atomic_output.h"

#include <cerrno>
#include <cstring>
#include <random>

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

// Six letters or digits, different in each process and on each call.
std::string UniqueSuffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    // Both bounds are included: 37 bytes with the closing null, less 2, gives 35, the index of
    // '9'.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string suffix(6, ' ');
    for (char& c : suffix)
        c = kLetters[pick(generator)];
    return suffix;
}

} // namespace

AtomicOutput::AtomicOutput(std::string destination) : destination_(std::move(destination)) {
    const std::size_t base = BaseStart(destination_);
    // True for an empty name and for one that ends in a separator, such as "out/".
    if (base == destination_.size()) Fail("'" + destination_ + "' is not a file name");
    // Beside the destination, so the final rename stays on one file system;
    // hidden on POSIX systems while it is written.
    const std::string stem = destination_.substr(0, base) + "." + destination_.substr(base) + ".";
    std::string error;
    // For "out/a.avi" the names tried look like "out/.a.avi.k3x9ab"; kFailed ends the tries early.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem + UniqueSuffix();
        const NewFile made = MakeNewFile(name, &error);
        if (made == NewFile::kMade) {
            temp_ = std::move(name);
            return;
        }
        if (made == NewFile::kFailed) break;
    }
    Fail(destination_ + ": cannot create a file there: " + error);
}

AtomicOutput::~AtomicOutput() {
    // Closed before removal, because Windows does not normally delete an open file.
    if (stream_ != nullptr) (void)std::fclose(stream_);
    if (!committed_) (void)std::remove(temp_.c_str());
}

std::FILE* AtomicOutput::Stream() {
    if (stream_ == nullptr) {
        // This mode needs the file to exist and does not empty it.
        stream_ = std::fopen(temp_.c_str(), "r+b");
        if (stream_ == nullptr) Fail(destination_ + ": " + std::strerror(errno));
    }
    return stream_;
}

void AtomicOutput::Write(const void* data, std::size_t size) {
    // A size of 0 returns before the stream is opened or data is used.
    if (size != 0 && std::fwrite(data, 1, size, Stream()) != size)
        Fail(destination_ + ": write error: " + std::strerror(errno));
}

void AtomicOutput::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    std::FILE* stream = Stream();
    if (!SeekStream(stream, offset)) Fail(destination_ + ": seek error: " + std::strerror(errno));
    Write(data, size);
    // Back to the end, so that the next Write appends.
    if (std::fseek(stream, 0, SEEK_END) != 0)
        Fail(destination_ + ": seek error: " + std::strerror(errno));
}

void AtomicOutput::Commit() {
    if (stream_ != nullptr) {
        const bool failed = std::fflush(stream_) != 0 || std::ferror(stream_) != 0;
        const bool closeFailed = std::fclose(stream_) != 0;
        // Cleared before Fail can throw, or the destructor would close the stream twice.
        stream_ = nullptr;
        if (failed || closeFailed) Fail(destination_ + ": write error: " + std::strerror(errno));
    }
    std::string error;
    if (!RenameOver(temp_, destination_, &error)) Fail(destination_ + ": " + error);
    committed_ = true;
}

} // namespace zebavi::tool
