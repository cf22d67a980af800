/*
 * Turns the input name "-" into the path of a real file by draining stdin into it. The work
 * happens in the constructor of a function-local static, so later calls return the same path
 * without reading again.
 */
#include "support/standard_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/temporary_files.h"
#include "support/tool_error.h"
#include "support/tool_system.h"

namespace zebavi::tool {
namespace {

constexpr std::size_t kPiece = 1 << 20;

// Removes the copy when the program ends.
class Copy {
  public:
    Copy() : path_(MakeTemporaryFile(TemporaryFolder() + "zebavi-stdin-", "standard input")) {
        std::FILE* out = OpenForUpdate(path_);
        if (out == nullptr) Fail("standard input: cannot copy it: " + Error());
        std::vector<char> piece(kPiece);
        bool failed = false;
        std::size_t got = 0;
        while (!failed && (got = std::fread(piece.data(), 1, piece.size(), stdin)) != 0)
            failed = std::fwrite(piece.data(), 1, got, out) != got;
        // fread gives 0 at the end and on an error alike; only ferror tells them apart.
        const bool readFailed = std::ferror(stdin) != 0;
        // Saved before fclose, which may change errno.
        const std::string reason = Error();
        // fclose comes first in the test so that it runs even after a failed write; its flush can
        // fail too.
        failed = std::fclose(out) != 0 || failed;
        if (readFailed) Fail("standard input: read error: " + reason);
        if (failed) Fail("standard input: cannot copy it to " + path_ + ": " + reason);
    }
    ~Copy() {
        (void)std::remove(path_.c_str());
        // Unlisted only after the removal, so an interrupt in between still finds the name.
        ForgetTemporaryFile(path_);
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    [[nodiscard]] const std::string& Path() const noexcept { return path_; }

  private:
    static std::string Error() { return errno == 0 ? "unknown error" : std::strerror(errno); }

    std::string path_;
};

} // namespace

const std::string& StandardInputCopy() {
    static const Copy copy;
    return copy.Path();
}

std::string InputPath(const std::string& name) {
    return name == "-" ? StandardInputCopy() : name;
}

} // namespace zebavi::tool
