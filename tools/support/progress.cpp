/*
 * Keeps a counter on one stderr line: Update draws over it, and Done, which the destructor also
 * calls, wipes it and ends drawing for good.
 */
#include "support/progress.h"

#include <chrono>
#include <cstdio>

#include "support/run_settings.h"
#include "support/tool_system.h"

namespace zebavi::tool {
namespace {

std::int64_t NowMs() {
    using namespace std::chrono;
    // A steady clock, so that setting the system time cannot stall the redraws.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

Progress::Progress(std::string label, std::uint64_t total)
    : label_(std::move(label)), total_(total), enabled_(!Settings().quiet && StderrIsTerminal()) {}

Progress::~Progress() {
    Done();
}

void Progress::Done() {
    if (drawn_) {
        std::fputs("\r\033[K", stderr);
        (void)std::fflush(stderr);
        drawn_ = false;
    }
    enabled_ = false;
}

void Progress::Update(std::uint64_t done) {
    if (!enabled_) return;
    const std::int64_t now = NowMs();
    // Draws under 100 ms apart are skipped, except at the total: of 400, 399 may be dropped but
    // 400 shows.
    if (done < total_ && now - lastDrawMs_ < 100) return;
    lastDrawMs_ = now;
    std::fprintf(stderr, "\r%s %llu of %llu\033[K", label_.c_str(),
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_));
    (void)std::fflush(stderr);
    drawn_ = true;
}

} // namespace zebavi::tool
