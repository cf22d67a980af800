// Files opened by name and read with 16-bit counts, over the system's files
// (platform/os: a descriptor on POSIX systems, a handle on Windows).
//
// A file is named by a checked handle (HFILE, always positive); a handle that
// was closed or never opened gives HFILE_ERROR and never touches another
// open file. Only reading is offered: OF_READ opens for reading and
// OF_EXIST tests that a file can be opened, leaving nothing open.
#pragma once

#include <cstdint>

namespace zebavi {

using HFILE = std::intptr_t;

inline constexpr HFILE HFILE_ERROR = -1;

inline constexpr unsigned OF_READ = 0x0000;
inline constexpr unsigned OF_EXIST = 0x4000;

inline constexpr int OFS_MAXPATHNAME = 128;

// Filled by OpenFile: the path it was given (cut to 127 bytes, zero-terminated)
// and, on failure, the system's code for the failed open in nErrCode.
struct OFSTRUCT {
    std::uint8_t cBytes;     // size of this record
    std::uint8_t fFixedDisk; // always 1: files live on a local file system
    std::uint16_t nErrCode;  // 0 on success
    char szPathName[OFS_MAXPATHNAME];
};

// OF_READ: a handle for reading, or HFILE_ERROR. OF_EXIST: 1 when the file
// can be opened for reading (it is closed again at once), else HFILE_ERROR.
// Any other style bit gives HFILE_ERROR. A null path or record gives HFILE_ERROR.
[[nodiscard]] HFILE OpenFile(const char* path, OFSTRUCT* record, unsigned style) noexcept;

// Moves the file position: origin 0 from the start, 1 from the current
// position, 2 from the end. Returns the new position, or HFILE_ERROR (bad
// handle or origin, a position before the start or beyond 32 bits).
std::int32_t _llseek(HFILE file, std::int32_t offset, int origin) noexcept;

// Reads up to count bytes at the file position. Returns the bytes read (fewer
// than count at the end of the file), or 0xFFFF for a bad handle or a read error.
[[nodiscard]] std::uint16_t _lread(HFILE file, void* buffer, std::uint16_t count) noexcept;

// Closes the file. Returns 0, or HFILE_ERROR for a bad handle.
HFILE _lclose(HFILE file) noexcept;

} // namespace zebavi
