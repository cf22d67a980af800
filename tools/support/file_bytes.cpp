#include "support/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "support/file_checks.h"
#include "support/tool_error.h"
#include "support/tool_system.h"

namespace zebavi::tool {

Bytes ReadWholeFile(const std::string& path, std::uint64_t maxBytes) {
    RequireRegularFile(path); // before opening: opening a FIFO would wait for a writer
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) Fail(path + ": " + std::strerror(errno));
    // Asked again of the open file: the name may lead elsewhere by now.
    const std::optional<std::uint64_t> size = RegularFileSize(file);
    if (!size) {
        (void)std::fclose(file);
        Fail(path + ": not a regular file");
    }
    if (*size > maxBytes) {
        (void)std::fclose(file);
        Fail(path + ": file too large (" + std::to_string(*size) + " bytes)");
    }
    Bytes bytes(static_cast<std::size_t>(*size));
    const std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = std::ferror(file) != 0;
    (void)std::fclose(file); // a read: reading reported its errors
    if (failed || got != bytes.size()) Fail(path + ": read error");
    return bytes;
}

Bytes ReadFilePrefix(const std::string& path, std::size_t count, std::uint64_t* fileSize) {
    RequireRegularFile(path);
    Bytes bytes(count);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) Fail(path + ": " + std::strerror(errno));
    bytes.resize(std::fread(bytes.data(), 1, count, file));
    *fileSize = RegularFileSize(file).value_or(0);
    (void)std::fclose(file); // only read: nothing to lose
    return bytes;
}

bool PathExists(const std::string& path) {
    const FileKind kind = LookUpFile(path).kind;
    return kind != FileKind::kAbsent && kind != FileKind::kUnknown;
}

} // namespace zebavi::tool
