/*
 * Loads a file into a byte vector through a FileSource, which refuses what it cannot read, and
 * answers from a system lookup whether a name exists.
 */
#include "support/file_bytes.h"

#include "support/byte_source.h"
#include "support/tool_error.h"
#include "support/tool_system.h"

namespace zebavi::tool {

Bytes ReadWholeFile(const std::string& path, std::uint64_t maxBytes) {
    Bytes bytes;
    ReadWholeFileInto(path, maxBytes, &bytes);
    return bytes;
}

void ReadWholeFileInto(const std::string& path, std::uint64_t maxBytes, Bytes* bytes) {
    const FileSource file(path);
    // Checked before the resize, so an oversized file costs no memory; exactly maxBytes passes.
    if (file.Size() > maxBytes)
        Fail(path + ": file too large (" + std::to_string(file.Size()) + " bytes)");
    // Only what the vector grows by is filled before it is read over.
    bytes->resize(static_cast<std::size_t>(file.Size()));
    file.Read(0, bytes->data(), bytes->size());
}

bool PathExists(const std::string& path) {
    const FileKind kind = LookUpFile(path).kind;
    // A name whose lookup fails counts as not there.
    return kind != FileKind::kAbsent && kind != FileKind::kUnknown;
}

} // namespace zebavi::tool
