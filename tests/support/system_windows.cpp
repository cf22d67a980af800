// <windows.h> is included here only: the toolkit's headers declare names
// (RGB, GetObject, CreatePalette, ...) that it defines as macros.
#include "support/system.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <vector>

namespace zebavi::test {

int OpenDescriptorCount() {
    DWORD count = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &count) ? static_cast<int>(count) : 0;
}

std::uint64_t AllocatedBytes(const std::string& path) {
    DWORD high = 0;
    const DWORD low = GetCompressedFileSizeA(path.c_str(), &high);
    // INVALID_FILE_SIZE can also be the true low half of a large size, so only the last error
    // tells a failure apart.
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return 0;
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

// std::system gives the program's status directly here, with no wait encoding to unpack.
int ExitStatus(int raw) {
    return raw;
}

bool HaveTool(const std::string& /*program*/) {
    return false;
}

std::string NullDeviceName() {
    return "NUL";
}

std::string HostFileName(const std::string& utf8) {
    // The name goes through UTF-16, and each conversion is called twice: without a buffer for the
    // length, then to fill one. Explicit lengths keep a terminating zero out of the counts, and an
    // empty name yields 0 both times and an empty result.
    const int wide =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::vector<wchar_t> name(static_cast<std::size_t>(wide));
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), name.data(), wide);
    const int narrow =
        WideCharToMultiByte(CP_ACP, 0, name.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(narrow), '\0');
    WideCharToMultiByte(CP_ACP, 0, name.data(), wide, out.data(), narrow, nullptr, nullptr);
    return out;
}

} // namespace zebavi::test
