// The temporary files of this run (outputs being written, a copy of standard
// input), removed when an interrupt ends the program: INT, TERM and HUP on
// POSIX systems, the console's Ctrl-C, Ctrl-Break and closing on Windows.
// The handler removes every file listed, then ends the program as the signal
// would have (the same signal, or STATUS_CONTROL_C_EXIT on Windows), so that
// a shell sees what it expects.
#pragma once

#include <cstdio>
#include <string>

namespace zebavi::tool {

// Installs the handlers; called once, at the start of main. A signal ignored
// when the program started (nohup) stays ignored.
void RemoveTemporaryFilesOnInterrupt();

// Makes a new, empty file of a name `stem` followed by six random letters
// and digits, lists it for removal on an interrupt, and returns its name.
// An interrupt never finds the file made and not yet listed. With `stream`,
// the file stays open there (MakeNewFile). Throws ToolError naming `what`
// when no file can be made there.
[[nodiscard]] std::string MakeTemporaryFile(const std::string& stem, const std::string& what,
                                            std::FILE** stream = nullptr);

// The same for a folder that only this user may enter, for a file that
// another writer creates by name inside it (ListTemporaryFile). An
// interrupt removes the listed files first, then the folders.
[[nodiscard]] std::string MakeTemporaryFolder(const std::string& stem, const std::string& what);
// Gives a file without a name (MakeNamelessFile) a temporary
// name and lists it, as MakeTemporaryFile does.
[[nodiscard]] std::string LinkTemporaryName(std::FILE* nameless, const std::string& stem,
                                            const std::string& what);
// Lists a file that is about to be made inside such a folder.
void ListTemporaryFile(const std::string& path, const std::string& what);

// Takes the name off the list: the file (or folder) was renamed, or removed.
void ForgetTemporaryFile(const std::string& path) noexcept;

} // namespace zebavi::tool
