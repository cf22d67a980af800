// The repair command; its usage and summary are in kRepairCommand at the end.
//
// Makes a file whose writing stopped before it was closed (a host that died,
// a disk that filled up) into one that opens: settles the sizes of the form
// and of the open lists at their last whole chunk, drops a chunk cut short,
// and adds the idx1 index (see movies/repair.h). Without -o the file is replaced;
// either way the result appears whole or not at all. Prints what it changed.
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/command_table.h"
#include "movies/repair.h"
#include "support/arguments.h"
#include "support/atomic_output.h"
#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

// The file's bytes, mapped for reading.
class MappedFile {
  public:
    explicit MappedFile(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (fd_ < 0 || ::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode))
            Fail(path + ": cannot open the file");
        size_ = static_cast<std::uint64_t>(status.st_size);
        if (size_ != 0) {
            void* at = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
            if (at == MAP_FAILED) Fail(path + ": cannot read the file");
            bytes_ = static_cast<const std::uint8_t*>(at);
        }
    }
    ~MappedFile() {
        if (bytes_ != nullptr) ::munmap(const_cast<std::uint8_t*>(bytes_), size_);
        if (fd_ >= 0) ::close(fd_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const std::uint8_t* bytes() const { return bytes_; }
    std::uint64_t size() const { return size_; }

  private:
    int fd_ = -1;
    const std::uint8_t* bytes_ = nullptr;
    std::uint64_t size_ = 0;
};

int RunRepair(const std::vector<std::string>& args) {
    // -o is the short form of --output.
    std::vector<std::string> spelled = args;
    for (std::string& arg : spelled)
        if (arg == "-o") arg = "--output";
    const Arguments a(spelled, {{"output", true}}, 1, 1);
    const std::string& path = a.Positional()[0];
    const std::string out = a.Value("output", path);
    RepairPlan plan;
    {
        const MappedFile in(path);
        try {
            plan = PlanRepair(in.bytes(), in.size());
            std::sort(plan.patches.begin(), plan.patches.end(),
                      [](const SizePatch& x, const SizePatch& y) { return x.offset < y.offset; });
        } catch (const ToolError& e) {
            Fail(path + ": " + e.what());
        }
        AtomicOutput output(out);
        // The kept bytes in pieces, each size field replaced where it lies.
        std::uint64_t at = 0;
        for (const SizePatch& patch : plan.patches) {
            output.Write(in.bytes() + at, patch.offset - at);
            std::uint8_t field[4];
            PutLE32(field, patch.value);
            output.Write(field, 4);
            at = patch.offset + 4;
        }
        output.Write(in.bytes() + at, plan.keep - at);
        output.Write(plan.appended.data(), plan.appended.size());
        output.Commit();
    }
    for (const std::string& change : plan.changes)
        std::printf("%s: %s\n", path.c_str(), change.c_str());
    if (out != path) std::printf("%s: written to %s\n", path.c_str(), out.c_str());
    return 0;
}

} // namespace

constinit const Command kRepairCommand{
    "repair", "FILE [-o OUT]", "make a file whose writing stopped before it was closed open again",
    RunRepair};

} // namespace zebavi::tool
