// why.h -- the one line a file reader or the network gives when it turns something down
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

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

// A name or value as one line of a terminal shows it: every byte but printable ASCII
// (a newline, an escape sequence, a byte of UTF-8), and the quote and backslash that
// would make it ambiguous between quotes, as \xNN. Longer than `most` bytes, it is cut
// there and ends in "...". Every message that quotes a name the player gave, or a
// file's text, shows it so.
inline std::string why_shown(const char *text, size_t most = static_cast<size_t>(-1)) {
    std::string out;
    size_t n = 0;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; c++, n++) {
        if (n == most) return out + "...";
        if (*c >= 0x20 && *c < 0x7f && *c != '"' && *c != '\\') {
            out += static_cast<char>(*c);
        } else {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\x%02x", *c);
            out += escaped;
        }
    }
    return out;
}
