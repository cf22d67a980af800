/*
 * Runs programs for tests in two ways. RunZebavi spawns the built tool directly, waits for it and
 * then reads its output from files in a temporary folder. The ffmpeg helpers and CommandOutput
 * pass a shell command to RawOutput, which reads its standard output through a pipe and drops its
 * error output.
 */
#include "support/tool_runner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "support/external_tools.h"
#include "support/temp_dir.h"

namespace zebavi::test {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Bytes RawOutput(const std::string& command) {
    Bytes bytes;
    // The parentheses make both redirections apply to the whole command, even when it is a
    // pipeline or a list.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen(("( " + command + " ) 2>/dev/null </dev/null").c_str(), "r"), pclose);
    if (!pipe) return bytes;
    unsigned char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        bytes.Append(buffer, n);
    // release() takes the pipe from the unique_ptr, so it is not closed a second time. Output read
    // before a failure is dropped, so a partial decode comes back as empty.
    if (pclose(pipe.release()) != 0) return {};
    return bytes;
}

} // namespace

// Spawned without a shell: each argument reaches the tool as it is, and a
// command line of thousands of frames is not one string past the kernel's
// limit for a single argument.
ToolRun RunZebavi(const std::vector<std::string>& args, const std::string& input) {
    // Files rather than pipes take the output: the parent reads nothing until the child has ended,
    // and a full pipe would block both. The folder must live until both files are read.
    TempDir capture;
    const std::string binary = std::string(ZEBAVI_BINARY_DIR) + "/tools/zebavi";
    const std::string out = capture.File("out");
    const std::string err = capture.File("err");
    std::vector<char*> argv;
    // argv only points into `binary` and `args`, which stay unchanged until the child has been
    // spawned.
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ToolRun run;
    pid_t child = 0;
    int raw = 0;
    if (posix_spawn(&child, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0 ||
        waitpid(child, &raw, 0) != child) {
        posix_spawn_file_actions_destroy(&actions);
        run.status = -1;
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    // A child ended by a signal gives -1, the same as one that could not be started.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = Slurp(out);
    run.err = Slurp(err);
    return run;
}

Bytes FfmpegVideoRgb(const std::string& path, const std::string& inputOptions) {
    return RawOutput("ffmpeg -v error " + inputOptions + " -i " + Quote(path) +
                     " -map 0:v:0 -f rawvideo -pix_fmt rgb24 -");
}

Bytes FfmpegAudioS16(const std::string& path) {
    return RawOutput("ffmpeg -v error -i " + Quote(path) +
                     " -map 0:a:0 -f s16le -acodec pcm_s16le -");
}

std::string CommandOutput(const std::string& command) {
    // Also empty when the command exits with a status other than 0.
    const Bytes bytes = RawOutput(command);
    return std::string(bytes.data.begin(), bytes.data.end());
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, not an error.
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace zebavi::test
