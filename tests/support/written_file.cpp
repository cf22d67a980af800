/*
 * Gives writing tests a leak check, shortcuts for making files and streams, and a reader for the
 * index. SetUp records the block and descriptor counts that TearDown compares, so a test must
 * close its files before it ends. Idx1Rows works on the bytes of a file already read into memory.
 */
#include "support/written_file.h"

#include <cstdio>

#include "platform/base/global_memory.h"
#include "platform/base/memory_test_hooks.h"
#include "platform/riff/mmio.h"
#include "platform/riff/mmio_test_hooks.h"

namespace zebavi::test {

void WrittenFileTest::SetUp() {
    blocks_ = GlobalBlockCount();
    descriptors_ = OpenDescriptorCount();
}

void WrittenFileTest::TearDown() {
    EXPECT_EQ(GlobalBlockCount(), blocks_) << "a memory block leaked";
    EXPECT_EQ(OpenDescriptorCount(), descriptors_) << "a file stayed open";
    // Unlike the other two counts this one has no baseline: no handle at all may be open.
    EXPECT_EQ(mmioOpenCount(), 0u);
}

AVIFILEREC* WrittenFileTest::Create(bool interleaved, const std::string* path) {
    MainAVIHeader header{};
    header.dwFlags = interleaved ? AVIF_ISINTERLEAVED : 0;
    return AVIOPEN((path != nullptr ? *path : path_).c_str(), MMIO_WRITE | MMIO_CREATE, &header,
                   sizeof header);
}

std::uint16_t WrittenFileTest::AddStream(AVIFILEREC* file, const char* type,
                                         std::uint32_t formatSize) {
    const Bytes header = StreamHeader(type);
    const std::uint16_t stream =
        AVICREATESTREAM(file, header.bytes(), static_cast<std::int32_t>(header.size()));
    // A formatSize of 0 leaves the stream without a format.
    if (formatSize != 0) {
        const Bytes format = Pattern(formatSize, 1);
        EXPECT_EQ(AVIWRITESTREAMFORMAT(file, format.bytes(), static_cast<std::int32_t>(formatSize)),
                  AVI_WRITE_OK);
    }
    return stream;
}

std::vector<IndexRow> Idx1Rows(const Bytes& file, std::uint32_t moviHeader) {
    std::vector<IndexRow> rows;
    // The list's 8-byte header and its stored size lead to the next chunk: a header at 2036 with
    // size 1000 puts idx1 at 3044. The 64-bit sum cannot wrap for large sizes.
    const std::uint64_t idx1 = std::uint64_t{moviHeader} + 8 + file.U32At(moviHeader + 4);
    if (idx1 + 8 > file.size() || file.FourCCAt(idx1) != "idx1") return rows;
    const std::uint32_t size = file.U32At(idx1 + 4);
    // An entry counts only when its 16 bytes fit both the chunk and the file, so a size of 40
    // gives at most two rows.
    for (std::uint64_t at = idx1 + 8; at + 16 <= idx1 + 8 + size && at + 16 <= file.size();
         at += 16)
        rows.push_back(
            {file.FourCCAt(at), file.U32At(at + 4), file.U32At(at + 8), file.U32At(at + 12)});
    return rows;
}

std::string RunCommand(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (status != nullptr) *status = -1;
        return output;
    }
    char buffer[65536];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // pclose waits for the command to end; output is returned even when the status is nonzero.
    const int raw = pclose(pipe);
    if (status != nullptr) *status = ExitStatus(raw);
    return output;
}

} // namespace zebavi::test
