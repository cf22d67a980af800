// Faults injected one at a time into a body of library calls, after
// SQLite's fault simulation: for each kind of fault, once and from then on,
// and n = 0, 1, 2, ..., prepare (no fault), run the body with the nth call
// of that kind failing, check what must hold (no fault), and go on until the
// body runs through without meeting the fault. The kinds are the two seams
// the library meets the world at: memory blocks (GlobalSetFailAfter) and the
// system's files (os::FileSetFailAfter: open, read, scatter read, write).
//
// After every case the sweep itself checks that the memory blocks, chunk
// service handles, GDI objects, device contexts, files of the display
// services and the process's open descriptors are those from before
// prepare: a case gives back whatever it took, whether the fault struck or
// not. A sweep stops at the first case that fails a check, named in the
// failure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zebavi::test {

enum class Fault : std::uint8_t {
    kMemory,      // a memory block allocated or grown
    kOpen,        // a file opened or created
    kRead,        // a positioned read
    kScatterRead, // a read into several buffers (a chunk and what follows it)
    kWrite,       // a positioned write: the disk is full
};

// Every kind, and the ones a reading body meets.
std::vector<Fault> EveryFault();
std::vector<Fault> ReadingFaults(); // memory, open, read, scatter read

// One case of a sweep.
struct FaultCase {
    Fault fault = Fault::kMemory;
    bool persistent = false; // every call from the nth on fails, not the nth alone
    long successes = 0;      // calls of that kind that succeed before the one that fails
    bool met = false;        // the body made a call that failed on purpose
    // "memory 3, persistent": for messages.
    [[nodiscard]] std::string Name() const;
};

struct FaultSweepCounts {
    long cases = 0;       // bodies run
    long met = 0;         // of them, those that met their fault
    long casesOf[5] = {}; // by kind, in the order of Fault
    // "18 cases, 8 met (memory 6, open 4, read 2, scatter read 2, write 4)"
    [[nodiscard]] std::string Summary() const;
};

// FaultSweep("open").Faults(ReadingFaults()).Body([&] {...}).Check([&](const FaultCase& c)
// {...}).Run()
class FaultSweep {
  public:
    explicit FaultSweep(std::string name) : name_(std::move(name)) {}

    // The kinds swept, in order (every kind unless given).
    FaultSweep& Faults(std::vector<Fault> faults);
    // Before each case, with no fault set.
    FaultSweep& Prepare(std::function<void()> prepare);
    // The calls the fault strikes.
    FaultSweep& Body(std::function<void()> body);
    // After the body, with no fault set: what must hold.
    FaultSweep& Check(std::function<void(const FaultCase&)> check);
    // Cases per kind and mode beyond which a body that still meets its
    // fault fails the sweep.
    FaultSweep& MaxCases(long cases);

    // Runs the sweep; records its Summary as the test's property
    // "fault_cases <name>".
    FaultSweepCounts Run() const;

  private:
    std::string name_;
    std::vector<Fault> faults_ = EveryFault();
    std::function<void()> prepare_, body_;
    std::function<void(const FaultCase&)> check_;
    long maxCases_ = 100000;
};

} // namespace zebavi::test
