// An OpenDML file (three forms with super and standard indexes, the
// damaged-file sweeps' sample) patched by the input in the parts that only
// OpenDML has (the super indexes, the first form's standard indexes, the
// later forms), then read as open_read_fuzzer reads: AVIOPEN, every
// reading function, AVICLOSE. No such patch may keep the file from opening;
// what is read must be bytes of a chunk with the right id in the patched
// file, and everything must be released.
//
// The input is a list of 7-byte patches, so that every mutation keeps a
// near-valid file whose indexes the checks must judge:
//
//   offset  size  field
//   0       1     width: bit 0 set, a 32-bit value; clear, one byte
//   1       2     where, little-endian: the n-th byte of those parts, modulo their size
//   3       4     the value, little-endian (one byte: the first)
#include "fuzz_support.h"
#include "support/read_walk.h"
#include "support/sample_files.h"

using namespace zebavi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const test::SampleFile sample = test::OdmlSample();
    static const std::size_t patchable = [] {
        std::size_t bytes = 0;
        for (const auto& [begin, end] : sample.structure)
            bytes += end - begin;
        return bytes;
    }();
    test::Bytes file = sample.bytes;
    for (std::size_t at = 0; at + 7 <= size; at += 7) {
        std::size_t n = (data[at + 1] | (data[at + 2] << 8)) % patchable;
        std::size_t where = 0;
        for (const auto& [begin, end] : sample.structure) {
            if (n < end - begin) {
                where = begin + n;
                break;
            }
            n -= end - begin;
        }
        const std::size_t width = (data[at] & 1) ? 4 : 1;
        for (std::size_t i = 0; i < width && where + i < file.size(); ++i)
            file.data[where + i] = data[at + 3 + i];
    }
    const fuzz::Holdings before = fuzz::Current();
    const char* path = fuzz::WriteScratchFile(file.bytes(), file.size());
    const test::ReadWalk walk = test::WalkFile(path, file.bytes(), file.size());
    fuzz::Require(walk.opened, "the patched sample does not open");
    fuzz::Require(walk.fault.empty(), walk.fault.c_str());
    fuzz::CheckReleased(before);
    return 0;
}
