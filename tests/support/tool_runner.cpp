#include "support/tool_runner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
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
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen(("( " + command + " ) 2>/dev/null </dev/null").c_str(), "r"), pclose);
    if (!pipe) return bytes;
    unsigned char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        bytes.Append(buffer, n);
    if (pclose(pipe.release()) != 0) return {};
    return bytes;
}

} // namespace

ToolRun RunZebavi(const std::vector<std::string>& args, const std::string& input) {
    TempDir capture;
    std::string command = Quote(std::string(ZEBAVI_BINARY_DIR) + "/tools/zebavi");
    for (const auto& arg : args)
        command += " " + Quote(arg);
    command += " >" + Quote(capture.File("out")) + " 2>" + Quote(capture.File("err")) + " <" +
               Quote(input);
    const int raw = std::system(command.c_str());
    ToolRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = Slurp(capture.File("out"));
    run.err = Slurp(capture.File("err"));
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
    const Bytes bytes = RawOutput(command);
    return std::string(bytes.data.begin(), bytes.data.end());
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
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
