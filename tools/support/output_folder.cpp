/*
 * Accepts a folder already there and otherwise makes one, whose parent must exist.
 */
#include "support/output_folder.h"

#include "support/tool_error.h"
#include "support/tool_system.h"

namespace zebavi::tool {

void EnsureFolder(const std::string& path) {
    const FileFacts facts = LookUpFile(path);
    if (facts.kind == FileKind::kFolder) return;
    // An unknown kind goes on to MakeFolder, whose error then tells why.
    if (facts.kind != FileKind::kAbsent && facts.kind != FileKind::kUnknown)
        Fail(path + ": not a folder");
    std::string error;
    if (!MakeFolder(path, &error)) Fail(path + ": cannot create the folder: " + error);
}

} // namespace zebavi::tool
