// The lines a command prints about what it did ("wrote out.avi: ..."): on
// stdout, on stderr when stdout carries the command's output ("-"), and
// nowhere with -q. Warnings go to stderr in every case.
#pragma once

namespace zebavi::tool {

#if defined(__MINGW32__)
// MinGW's C++ runtime prints through its own printf, which takes %zu and %llu.
#define ZEBAVI_PRINTF_LIKE __attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
#define ZEBAVI_PRINTF_LIKE __attribute__((format(printf, 1, 2)))
#else
#define ZEBAVI_PRINTF_LIKE
#endif

// printf's format and arguments.
void Report(const char* format, ...) ZEBAVI_PRINTF_LIKE;

// "zebavi: warning: " and the text, on stderr.
void Warn(const char* format, ...) ZEBAVI_PRINTF_LIKE;

} // namespace zebavi::tool
