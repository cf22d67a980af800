// Repairing a file on disk (movies/repair_file.h). The input is read as a
// FileSource, through its buffer for the walk's headers; the bytes kept are
// copied by the system where it can (AtomicOutput::CopyFrom), without
// passing through the tool; the output goes to a temporary file that the
// library must open before it takes the output's name.
#include "movies/repair_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <zebavi40.h>

#include "movies/avi_forms.h"
#include "movies/repair_counts.h"
#include "support/atomic_output.h"
#include "support/byte_source.h"
#include "support/file_checks.h"
#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

void Copy(const FileSource& in, std::uint64_t from, std::uint64_t to, AtomicOutput& out) {
    if (from < to) out.CopyFrom(in, from, to - from);
}

[[noreturn]] void FailOutside(const SizePatch& patch) {
    Fail("the repair plan sets a size at " + std::to_string(patch.offset) +
         ", outside the bytes it keeps");
}

// The input's bytes in [from, to) in pieces, each size field the patches
// from *next on set inside them replaced where it lies.
void CopyPatched(const FileSource& in, std::uint64_t from, std::uint64_t to,
                 const std::vector<SizePatch>& patches, std::size_t* next, AtomicOutput& out) {
    for (; *next < patches.size() && patches[*next].offset < to; ++*next) {
        const SizePatch& patch = patches[*next];
        if (patch.offset < from || to - patch.offset < 4) FailOutside(patch);
        Copy(in, from, patch.offset, out);
        std::uint8_t field[4];
        PutLE32(field, patch.value);
        out.Write(field, 4);
        from = patch.offset + 4;
    }
    Copy(in, from, to, out);
}

void Write(const FileSource& in, const RepairPlan& plan, AtomicOutput& out) {
    std::size_t next = 0;
    CopyPatched(in, 0, plan.keep, plan.patches, &next, out);
    out.Write(plan.appended.data(), plan.appended.size());
    if (plan.keepsLaterForms) {
        CopyPatched(in, plan.keep, plan.laterEnd, plan.patches, &next, out);
        out.Write(plan.laterAppended.data(), plan.laterAppended.size());
    }
    if (next != plan.patches.size()) FailOutside(plan.patches[next]);
}

bool OpensInTheLibrary(const std::string& path) {
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_READ, &header, sizeof header);
    if (file == nullptr || file == AVIOPEN_DELETED) return false;
    AVICLOSE(file);
    return true;
}

} // namespace

RepairPlan RepairFile(const std::string& input, const std::string& output) {
    // A FIFO, socket or device is refused at once: reading one would wait, or never end.
    RequireRegularFile(input);
    const bool inPlace = output == input;
    if (!inPlace) RequireRegularOrAbsent(output);
    auto in = std::make_unique<const FileSource>(input);
    RepairPlan plan;
    try {
        plan = PlanRepair(*in);
    } catch (const ToolError& e) {
        Fail(input + ": " + e.what());
    }
    // A writer that stopped in a later form leaves sizes that are sound; what
    // it did not write is that form's standard indexes and the true counts.
    const bool unfinished = !UnfinishedReason(*in, ReadAviForms(*in)).empty();
    if (plan.changes.empty() && !unfinished && inPlace) {
        if (!OpensInTheLibrary(input))
            Fail(input +
                 ": could not repair it: it does not open, and nothing in it can be mended");
        return plan;
    }
    AtomicOutput out(output, OutputNeeds::kNamedFile);
    Write(*in, plan, out);
    in.reset(); // closed before the output takes its name: Windows replaces no open file
    if (std::fflush(out.Stream()) != 0) Fail(output + ": write error: " + std::strerror(errno));
    if (!OpensInTheLibrary(out.TempPath()))
        Fail(input + ": could not repair it: the repaired file would not open");
    // The counts of a file that needed mending: what it holds now.
    if (!plan.changes.empty() || unfinished) {
        SettleIndexesAndCounts(out, &plan.changes);
        if (std::fflush(out.Stream()) != 0) Fail(output + ": write error: " + std::strerror(errno));
        if (!OpensInTheLibrary(out.TempPath()))
            Fail(input + ": could not repair it: the repaired file would not open");
    }
    out.Commit();
    return plan;
}

} // namespace zebavi::tool
