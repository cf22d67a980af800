// The list is a fixed table of names that the handler reads as it is: a
// name is written into a free slot before the slot is marked used, and
// marked free before it is reused, with interrupts held off meanwhile (on
// Windows the handler runs on a thread of its own and takes the same lock).
#include "support/temporary_files.h"

#include <array>
#include <atomic>
#include <cstring>
#include <random>

#include "support/tool_error.h"
#include "support/tool_system.h"

namespace zebavi::tool {
namespace {

// A run holds a few at a time: an output (a file, or a folder and the file
// in it), the copy of standard input.
constexpr std::size_t kSlots = 16;

struct Slot {
    std::atomic<bool> used{false};
    bool folder = false; // written only while unused, with interrupts held off
    std::string name;    // the same
};

std::array<Slot, kSlots>& Slots() {
    static std::array<Slot, kSlots> slots;
    return slots;
}

// Runs in the handler: no allocation, no lock. Files first, then the
// folders that held them.
void RemoveListed() noexcept {
    for (Slot& slot : Slots())
        if (slot.used.load() && !slot.folder) (void)RemoveFileNow(slot.name.c_str());
    for (Slot& slot : Slots())
        if (slot.used.load() && slot.folder) (void)RemoveFolderNow(slot.name.c_str());
}

// Six letters or digits, different in each process and on each call.
std::string UniqueSuffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string suffix(6, ' ');
    for (char& c : suffix)
        c = kLetters[pick(generator)];
    return suffix;
}

// Makes a new file (or folder) of a name `stem` followed by six letters and
// digits and lists it, with interrupts held off from before it is made
// until it is listed.
enum class Made { kFile, kFolder, kLink };

std::string MakeListed(const std::string& stem, const std::string& what, Made kind,
                       std::FILE** stream) {
    const bool folder = kind == Made::kFolder;
    std::string error = "too many temporary files";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem + UniqueSuffix();
        const InterruptsHeld held;
        Slot* free = nullptr;
        for (Slot& slot : Slots())
            if (free == nullptr && !slot.used.load()) free = &slot;
        if (free == nullptr) break;
        const NewFile made = kind == Made::kFolder ? MakeNewPrivateFolder(name, &error)
                             : kind == Made::kLink ? LinkNamelessFile(*stream, name, &error)
                                                   : MakeNewFile(name, &error, stream);
        if (made == NewFile::kMade) {
            free->folder = folder;
            free->name = name;
            free->used.store(true);
            return name;
        }
        if (made == NewFile::kFailed) break;
    }
    Fail(what + ": cannot create a " + (folder ? "folder" : "file") + " there: " + error);
}

} // namespace

void RemoveTemporaryFilesOnInterrupt() {
    (void)Slots(); // made before any handler can run
    CallOnInterrupt(RemoveListed);
}

std::string MakeTemporaryFile(const std::string& stem, const std::string& what,
                              std::FILE** stream) {
    return MakeListed(stem, what, Made::kFile, stream);
}

std::string MakeTemporaryFolder(const std::string& stem, const std::string& what) {
    return MakeListed(stem, what, Made::kFolder, nullptr);
}

std::string LinkTemporaryName(std::FILE* nameless, const std::string& stem,
                              const std::string& what) {
    return MakeListed(stem, what, Made::kLink, &nameless);
}

void ListTemporaryFile(const std::string& path, const std::string& what) {
    const InterruptsHeld held;
    for (Slot& slot : Slots())
        if (!slot.used.load()) {
            slot.folder = false;
            slot.name = path;
            slot.used.store(true);
            return;
        }
    Fail(what + ": cannot create a file there: too many temporary files");
}

void ForgetTemporaryFile(const std::string& path) noexcept {
    const InterruptsHeld held;
    for (Slot& slot : Slots())
        if (slot.used.load() && slot.name == path) slot.used.store(false);
}

} // namespace zebavi::tool
