#include "support/output_folder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "support/tool_error.h"

namespace zebavi::tool {

void EnsureFolder(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) Fail(path + ": not a folder");
        return;
    }
    if (mkdir(path.c_str(), 0777) != 0)
        Fail(path + ": cannot create the folder: " + std::strerror(errno));
}

} // namespace zebavi::tool
