// What the tests need of the operating system beyond the standard library:
// one implementation per system (system_posix.cpp, system_windows.cpp),
// chosen by the build like the library's own platform/os.
#pragma once

#include <cstdint>
#include <string>

namespace zebavi::test {

// Open file descriptors (POSIX) or handles (Windows) of this process, for
// leak checks: only differences between two counts mean anything.
int OpenDescriptorCount();

// Bytes the file system has given the file, which is less than its size
// when it keeps holes; 0 when it cannot be told.
std::uint64_t AllocatedBytes(const std::string& path);

// The exit status from what std::system or pclose returned; -1 for a
// program that did not exit by itself.
int ExitStatus(int raw);

// True when the program is on the PATH. The peers the tests compare with
// (ffmpeg, GStreamer, ImageMagick) are Linux programs: never on Windows.
bool HaveTool(const std::string& program);

// A device that opens like a file: /dev/null, or NUL on Windows.
std::string NullDeviceName();

// The narrow name a host of this system passes for a file name given in
// UTF-8: the UTF-8 itself on POSIX systems, the ANSI code page on Windows.
std::string HostFileName(const std::string& utf8);

} // namespace zebavi::test
