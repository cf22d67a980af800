/*
 * Answers the tests' questions to the system through /proc, stat, the wait macros and the shell,
 * with no state kept between calls.
 */
#include "support/system.h"

#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace zebavi::test {

int OpenDescriptorCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        // Counts "." and ".." and the descriptor opendir holds as well; that surplus is the same
        // in each call and cancels in a difference.
        while (readdir(dir) != nullptr)
            ++count;
        closedir(dir);
    }
    return count;
}

std::uint64_t AllocatedBytes(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return 0;
    return static_cast<std::uint64_t>(status.st_blocks) * 512;
}

int ExitStatus(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

bool HaveTool(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string NullDeviceName() {
    return "/dev/null";
}

std::string HostFileName(const std::string& utf8) {
    return utf8;
}

} // namespace zebavi::test
