/*
 * Prints printf-style messages: quiet silences reports, which leave stdout when it carries data,
 * while warnings go to stderr regardless.
 */
#include "support/report.h"

#include <cstdarg>
#include <cstdio>

#include "support/run_settings.h"

namespace zebavi::tool {

void Report(const char* format, ...) {
    const RunSettings& settings = Settings();
    if (settings.quiet) return;
    std::FILE* out = settings.stdoutCarriesData ? stderr : stdout;
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
}

// Adds no newline after the message; the format brings its own.
void Warn(const char* format, ...) {
    std::fputs("zebavi: warning: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

} // namespace zebavi::tool
