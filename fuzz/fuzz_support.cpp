/*
 * Puts each fuzz input on disk under one name per process and turns failed checks into aborts. A
 * target takes the current holdings, writes and exercises the file, then compares the holdings
 * again, so the first count must come before any library call under test.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/base/global_memory.h"
#include "platform/base/memory_test_hooks.h"
#include "platform/riff/mmio.h"
#include "platform/riff/mmio_test_hooks.h"

namespace zebavi::fuzz {

namespace {

std::string& ScratchName() {
    static std::string name;
    return name;
}

void RemoveScratch() {
    if (!ScratchName().empty()) ::unlink(ScratchName().c_str());
}

// Picks the name once and registers its removal. The string is constructed before the atexit call,
// so it is still alive when RemoveScratch runs. The process id keeps parallel fuzzers apart.
const std::string& Scratch() {
    std::string& name = ScratchName();
    if (name.empty()) {
        const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : nullptr;
        if (folder == nullptr) folder = std::getenv("TMPDIR");
        if (folder == nullptr) folder = "/tmp";
        name = std::string(folder) + "/zebavi-fuzz-" + std::to_string(::getpid()) + ".avi";
        std::atexit(RemoveScratch);
    }
    return name;
}

} // namespace

const char* WriteScratchFile(const std::uint8_t* data, std::size_t size) {
    const std::string& name = Scratch();
    // Truncation matters because the file is reused: a shorter input would otherwise keep the tail
    // of the previous one.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Require(fd >= 0, "cannot create the scratch file");
    std::size_t done = 0;
    while (done < size) {
        // A write may take only part of the data, so the loop continues from done; size 0 leaves
        // an empty file.
        const ssize_t n = ::write(fd, data + done, size - done);
        Require(n > 0, "cannot write the scratch file");
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // The pointer stays valid after return because the name is static and never changes once set.
    return name.c_str();
}

Holdings Current() {
    return Holdings{GlobalBlockCount(), mmioOpenCount()};
}

void CheckReleased(const Holdings& before) {
    const Holdings now = Current();
    // Fewer blocks than before is accepted; only growth counts as a leak.
    Require(now.blocks <= before.blocks, "memory blocks leaked");
    Require(now.handles <= before.handles, "file handles leaked");
}

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "zebavi fuzz: %s\n", what);
    std::abort();
}

} // namespace zebavi::fuzz
