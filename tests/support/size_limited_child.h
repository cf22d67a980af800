// Parts of a test run in a forked child: a write whose files may not grow
// beyond a limit (RLIMIT_FSIZE, with SIGXFSZ ignored so that writes fail
// instead of killing it), which hands back the report the child made, and a
// host that stops without closing its files. The parent's own limits stay as
// they were.
//
// POSIX systems only: Windows has neither fork nor a file size limit, so
// there kChildProcesses is false and the tests that need a child skip.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <type_traits>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zebavi::test {

using FileSizeLimit = std::uint64_t;

#ifndef _WIN32

inline constexpr bool kChildProcesses = true;

template <typename Report, typename Write>
Report RunWithFileSizeLimit(FileSizeLimit limit, Write write) {
    static_assert(std::is_trivially_copyable_v<Report>, "the report crosses a pipe");
    int channel[2];
    EXPECT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        (void)signal(SIGXFSZ, SIG_IGN);
        const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        (void)setrlimit(RLIMIT_FSIZE, &size);
        const Report report = write();
        const ssize_t sent = ::write(channel[1], &report, sizeof report);
        _exit(sent == static_cast<ssize_t>(sizeof report) ? 0 : 1);
    }
    close(channel[1]);
    Report report{};
    const ssize_t got = read(channel[0], &report, sizeof report);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(got, static_cast<ssize_t>(sizeof report));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child died";
    return report;
}

// Runs body in a child that then exits at once, closing nothing; true when
// the child exited by itself.
template <typename Body>
bool RunInChildThatStops(Body body) {
    const pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status);
}

#else

inline constexpr bool kChildProcesses = false;

// Never called: the tests skip first.
template <typename Report, typename Write>
Report RunWithFileSizeLimit(FileSizeLimit, Write) {
    std::abort();
}

template <typename Body>
bool RunInChildThatStops(Body) {
    std::abort();
}

#endif

} // namespace zebavi::test
