#include "support/file_checks.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

const char* KindName(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a file";
}

} // namespace

void RequireRegularFile(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) Fail(path + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        Fail(path + ": not a regular file (" + KindName(info.st_mode) + ")");
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat x {
    }, y{};
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

void RefuseOutputOverInputs(const std::string& output, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs)
        if (SameFile(output, input))
            Fail(output + ": is the input " + input + " (the same file); name another output file");
}

} // namespace zebavi::tool
