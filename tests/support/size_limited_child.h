// Runs a write in a forked child whose files may not grow beyond a limit
// (RLIMIT_FSIZE, with SIGXFSZ ignored so that writes fail instead of killing
// it), and hands back the report the child made. The parent's own limits stay
// as they were.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>

namespace zebavi::test {

template <typename Report, typename Write>
Report RunWithFileSizeLimit(rlim_t limit, Write write) {
    static_assert(std::is_trivially_copyable_v<Report>, "the report crosses a pipe");
    int channel[2];
    EXPECT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        (void)signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limit, limit};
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

} // namespace zebavi::test
