/*
 * Turns what the system says of a name, its kind and its identity, into yes-or-no answers or a
 * ToolError that names the file.
 */
#include "support/file_checks.h"

#include "support/tool_error.h"
#include "support/tool_system.h"

namespace zebavi::tool {

const char* FileKindName(FileKind kind, const char* otherwise) noexcept {
    switch (kind) {
    case FileKind::kFolder:
        return "a folder";
    case FileKind::kFifo:
        return "a FIFO";
    case FileKind::kSocket:
        return "a socket";
    case FileKind::kDevice:
        return "a device";
    default:
        return otherwise;
    }
}

namespace {} // namespace

void RequireRegularFile(const std::string& path) {
    const FileFacts facts = LookUpFile(path);
    // For these two kinds the message carries the lookup's own error; the kinds below exist and
    // are named instead.
    if (facts.kind == FileKind::kAbsent || facts.kind == FileKind::kUnknown)
        Fail(path + ": " + facts.error);
    if (facts.kind != FileKind::kRegular)
        Fail(path + ": not a regular file (" + FileKindName(facts.kind, "not a file") + ")");
}

void RequireRegularOrAbsent(const std::string& path) {
    // kUnknown goes on to RequireRegularFile and throws, so a failed lookup never passes for a
    // free name.
    if (LookUpFile(path).kind != FileKind::kAbsent) RequireRegularFile(path);
}

bool SameFile(const std::string& a, const std::string& b) {
    const std::optional<FileIdentity> x = IdentityOf(a);
    // Without the test of x, two empty identities would compare equal, and two missing files would
    // pass for one.
    return x && x == IdentityOf(b);
}

void RefuseOutputOverInputs(const std::string& output, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs)
        if (SameFile(output, input))
            Fail(output + ": is the input " + input + " (the same file); name another output file");
}

} // namespace zebavi::tool
