// What the fuzz targets share: the input as a file on disk (the library opens
// files by name), and the check that a call sequence released everything.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zebavi::fuzz {

// Writes the bytes to this process's scratch file (in /dev/shm when there is
// one) and returns its name; the file is removed when the process exits.
const char* WriteScratchFile(const std::uint8_t* data, std::size_t size);

// The library's live memory blocks and open file handles.
struct Holdings {
    std::size_t blocks;
    std::size_t handles;
};
Holdings Current();
// Aborts, so that the fuzzer keeps the input, when the library holds more
// than it did at `before`.
void CheckReleased(const Holdings& before);

// Aborts when `condition` is false, with the message on stderr.
void Require(bool condition, const char* what);

} // namespace zebavi::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
