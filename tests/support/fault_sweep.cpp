/*
 * Drives a body of calls through injected failures, moving the failing call one further each time
 * until the body finishes without reaching it. Each case takes a count of open resources,
 * prepares, arms the fault, runs the body, disarms, checks and counts again. The fault hooks and
 * resource counters are process-wide state, so the order of these steps decides which calls can
 * fail and which leaks are seen.
 */
#include "support/fault_sweep.h"

#include <gtest/gtest.h>

#include "platform/base/memory_test_hooks.h"
#include "platform/display/display_test_hooks.h"
#include "platform/os/file_test_hooks.h"
#include "platform/riff/mmio_test_hooks.h"
#include "support/system.h"

namespace zebavi::test {

namespace {

// Indexed by the value of Fault, as is casesOf; a new kind needs an entry here, room in casesOf
// and a higher bound in Summary.
const char* const kFaultNames[] = {"memory", "open", "read", "scatter read", "write"};

// What a case must give back.
struct Holdings {
    std::size_t blocks, handles, objects, contexts, files;
    int descriptors;

    static Holdings Now() {
        return {GlobalBlockCount(),   mmioOpenCount(), GdiObjectCount(),
                DeviceContextCount(), OpenFileCount(), OpenDescriptorCount()};
    }
};

void ExpectSame(const Holdings& before, const Holdings& after) {
    EXPECT_EQ(after.blocks, before.blocks) << "a memory block leaked";
    EXPECT_EQ(after.handles, before.handles) << "a chunk service handle stayed open";
    EXPECT_EQ(after.objects, before.objects) << "a GDI object leaked";
    EXPECT_EQ(after.contexts, before.contexts) << "a device context leaked";
    EXPECT_EQ(after.files, before.files) << "a display services file stayed open";
    EXPECT_EQ(after.descriptors, before.descriptors) << "a file stayed open";
}

// Memory has no file call and would fall into the default as a write, so Arm and Disarm deal with
// it first.
os::FileCall AsFileCall(Fault fault) {
    switch (fault) {
    case Fault::kOpen:
        return os::FileCall::kOpen;
    case Fault::kRead:
        return os::FileCall::kRead;
    case Fault::kScatterRead:
        return os::FileCall::kScatterRead;
    default:
        return os::FileCall::kWrite;
    }
}

void Arm(const FaultCase& c) {
    if (c.fault == Fault::kMemory)
        GlobalSetFailAfter(c.successes, c.persistent);
    else
        os::FileSetFailAfter(AsFileCall(c.fault), c.successes, c.persistent);
}

// Ends the fault; true when it struck.
bool Disarm(Fault fault) {
    // Switches injection off before reading the count, so the check and the next prepare run
    // without faults.
    if (fault == Fault::kMemory) {
        GlobalSetFailAfter(-1);
        return GlobalFailuresInjected() > 0;
    }
    os::FileSetFailAfter(AsFileCall(fault), -1, false);
    return os::FileFaultsSoFar().failed > 0;
}

} // namespace

std::vector<Fault> EveryFault() {
    return {Fault::kMemory, Fault::kOpen, Fault::kRead, Fault::kScatterRead, Fault::kWrite};
}

std::vector<Fault> ReadingFaults() {
    return {Fault::kMemory, Fault::kOpen, Fault::kRead, Fault::kScatterRead};
}

std::string FaultCase::Name() const {
    return std::string(kFaultNames[static_cast<int>(fault)]) + " " + std::to_string(successes) +
           (persistent ? ", persistent" : ", once");
}

std::string FaultSweepCounts::Summary() const {
    std::string text = std::to_string(cases) + " cases, " + std::to_string(met) + " met (";
    for (int kind = 0; kind < 5; ++kind)
        text += std::string(kind == 0 ? "" : ", ") + kFaultNames[kind] + " " +
                std::to_string(casesOf[kind]);
    return text + ")";
}

FaultSweep& FaultSweep::Faults(std::vector<Fault> faults) {
    faults_ = std::move(faults);
    return *this;
}

FaultSweep& FaultSweep::Prepare(std::function<void()> prepare) {
    prepare_ = std::move(prepare);
    return *this;
}

FaultSweep& FaultSweep::Body(std::function<void()> body) {
    body_ = std::move(body);
    return *this;
}

FaultSweep& FaultSweep::Check(std::function<void(const FaultCase&)> check) {
    check_ = std::move(check);
    return *this;
}

FaultSweep& FaultSweep::MaxCases(long cases) {
    maxCases_ = cases;
    return *this;
}

namespace {

// Failures the running test has reported so far.
int FailuresSoFar() {
    // Needs a running test, as current_test_info() is null outside one. Expectations do not throw,
    // so Run compares this count before and after a case to learn whether it failed.
    const ::testing::TestResult* result =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int failures = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
        if (result->GetTestPartResult(i).failed()) ++failures;
    return failures;
}

} // namespace

FaultSweepCounts FaultSweep::Run() const {
    FaultSweepCounts counts;
    for (const Fault fault : faults_) {
        for (const bool persistent : {false, true}) {
            FaultCase c;
            c.fault = fault;
            c.persistent = persistent;
            // A body that makes two calls of the kind and returns at the first failure is struck
            // at 0 and 1 and runs through at 2: three cases, two met, for each of the two modes.
            for (c.successes = 0;; ++c.successes) {
                SCOPED_TRACE(name_ + ": " + c.Name());
                // The limit applies afresh to each kind and mode, since successes restarts at 0;
                // it ends a sweep whose body would meet its fault forever.
                if (c.successes >= maxCases_) {
                    ADD_FAILURE() << "the body still meets the fault after " << maxCases_
                                  << " cases";
                    return counts;
                }
                const int failures = FailuresSoFar();
                // Taken before prepare, so whatever prepare allocates must also be released by the
                // end of the check.
                const Holdings before = Holdings::Now();
                if (prepare_) prepare_();
                Arm(c);
                if (body_) body_();
                // Set before the check runs, which can then expect the failed or the complete
                // result.
                c.met = Disarm(fault);
                ++counts.cases;
                ++counts.casesOf[static_cast<int>(fault)];
                if (c.met) ++counts.met;
                if (check_) check_(c);
                // Compared only after the check, which may free what prepare or the body made.
                ExpectSame(before, Holdings::Now());
                // Leaves with partial counts and without recording the property.
                if (FailuresSoFar() != failures) return counts; // the first case that failed
                // The body ran through, so a larger count would not strike either; goes on to the
                // next mode or kind.
                if (!c.met) break;
            }
        }
    }
    ::testing::Test::RecordProperty("fault_cases " + name_, counts.Summary());
    return counts;
}

} // namespace zebavi::test
