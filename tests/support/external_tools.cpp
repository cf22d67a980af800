/*
 * Runs shell commands and turns what they print into lines, fields, words or name-to-value maps.
 * Probe ties the pieces together: it quotes the path into an ffprobe command, reads the lines,
 * splits each at the bars and keeps the wanted sections. A command that fails yields an empty
 * result, not an exception.
 */
#include "support/external_tools.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace zebavi::test {

bool RunShell(const std::string& command) {
    // The parentheses apply the redirections to the whole command, even one joined with && or a
    // semicolon.
    return std::system(("( " + command + " ) >/dev/null 2>&1 </dev/null").c_str()) == 0;
}

std::vector<std::string> OutputLines(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen(("( " + command + " ) 2>/dev/null </dev/null").c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        text.append(buffer, n);
    // release() gives up ownership, so the pipe is closed once, here, where the exit status can be
    // read; text from a failed command is dropped.
    if (pclose(pipe.release()) != 0) return {};
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Inner empty fields are kept, a trailing one is not: "a||b|" gives a, empty, b.
std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator))
        fields.push_back(field);
    return fields;
}

std::vector<Probed> Probe(const std::string& path, const std::string& entries,
                          const std::string& options) {
    // "stream=codec_name,width" gives "stream", the first field of each line wanted below.
    const std::string section = entries.substr(0, entries.find('='));
    std::vector<Probed> found;
    for (const std::string& line : OutputLines("ffprobe -v error " + options + " -show_entries " +
                                               entries + " -of compact=nokey=0 " + Quote(path))) {
        const std::vector<std::string> fields = Split(line, '|');
        if (fields.empty() || fields[0] != section) continue; // not one of the sections asked
        Probed values;
        for (std::size_t i = 1; i < fields.size(); ++i) {
            // Splits at the first equals sign, so a value may contain more of them.
            const std::size_t equals = fields[i].find('=');
            if (equals != std::string::npos)
                values[fields[i].substr(0, equals)] = fields[i].substr(equals + 1);
        }
        found.push_back(values);
    }
    return found;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::string Quote(const std::string& path) {
    std::string quoted = "'";
    for (char c : path) {
        // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace zebavi::test
