// why.h -- the one line a file reader or the network gives when it turns something down
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// Writes the line into `why`, when there is room for one, and gives false, so a reader
// refuses with `return why_say(why, why_size, "...", ...)`.
inline bool why_say(char *why, size_t why_size, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
inline bool why_say(char *why, size_t why_size, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    if (why && why_size) vsnprintf(why, why_size, fmt, args);
    va_end(args);
    return false;
}
