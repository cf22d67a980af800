// Arbitrary bytes as an AVI file: AVIOPEN, then every reading function over
// what it offers (stream descriptions, every chunk by stream and ordinal,
// sound chunks, display chunks), then AVICLOSE. What is read must be bytes
// of the file, and everything must be released afterwards.
#include "fuzz_support.h"
#include "support/read_walk.h"

using namespace zebavi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Holdings before = fuzz::Current();
    const char* path = fuzz::WriteScratchFile(data, size);
    const test::ReadWalk walk = test::WalkFile(path, data, size);
    fuzz::Require(walk.fault.empty(), walk.fault.c_str());
    fuzz::CheckReleased(before);
    return 0;
}
