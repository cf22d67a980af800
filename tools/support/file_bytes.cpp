#include "support/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "support/file_checks.h"
#include "support/tool_error.h"

namespace zebavi::tool {

Bytes ReadWholeFile(const std::string& path, std::uint64_t maxBytes) {
    RequireRegularFile(path); // before opening: opening a FIFO would wait for a writer
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) Fail(path + ": " + std::strerror(errno));
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        (void)std::fclose(file);
        Fail(path + ": not a regular file");
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        (void)std::fclose(file);
        Fail(path + ": file too large (" + std::to_string(info.st_size) + " bytes)");
    }
    Bytes bytes(static_cast<std::size_t>(info.st_size));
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
    struct stat info {};
    *fileSize = fstat(fileno(file), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    (void)std::fclose(file); // only read: nothing to lose
    return bytes;
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

} // namespace zebavi::tool
