// AVIOPEN keeps regular files only: a FIFO (with or without a process at its
// other end), a device, a directory or a socket is refused at once with the
// failure result, for reading and for creating. Each open runs in a child
// with an alarm, so an open that waits fails the test instead of hanging it.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zebavi40.h>

#include "support/temp_dir.h"

namespace zebavi::test {

namespace {

// The child's exit status: 0 when AVIOPEN refused the file, 1 when it opened
// it; killed by the alarm when it waited.
int OpenInChild(const std::string& path, std::uint32_t flags) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(10);
        MainAVIHeader header{};
        AVIFILEREC* file = AVIOPEN(path.c_str(), flags, &header, sizeof header);
        if (file != nullptr) AVICLOSE(file);
        _exit(file == nullptr ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SpecialFiles, AreRefusedWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = dir.File("socket");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    for (const std::uint32_t flags : {MMIO_READ, MMIO_READWRITE, MMIO_WRITE | MMIO_CREATE}) {
        EXPECT_EQ(OpenInChild(fifo, flags), 0) << "FIFO, no writer, flags " << flags;
        EXPECT_EQ(OpenInChild("/dev/zero", flags), 0) << "/dev/zero, flags " << flags;
        EXPECT_EQ(OpenInChild(dir.path(), flags), 0) << "a directory, flags " << flags;
        EXPECT_EQ(OpenInChild(socketPath, flags), 0) << "a socket, flags " << flags;
    }
    // With a process holding the other end (read and write, so that this
    // open itself does not wait).
    const int other = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(other, 0);
    ASSERT_EQ(write(other, "RIFF", 4), 4);
    for (const std::uint32_t flags : {MMIO_READ, MMIO_WRITE | MMIO_CREATE})
        EXPECT_EQ(OpenInChild(fifo, flags), 0) << "FIFO with a writer, flags " << flags;
    close(other);
    close(listener);
}

} // namespace

} // namespace zebavi::test
