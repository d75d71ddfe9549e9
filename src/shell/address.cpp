// address.cpp -- what a host and a port may be
#include "shell/address.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// Vets a port's text whole before converting it, and judges host characters one byte at a time.
enum { PORT_DIGITS = 5, PORT_LAST = 65535 };

bool address_port(const char *text, int *port) {
    size_t digits = strspn(text, "0123456789");
    if (digits == 0 || digits > PORT_DIGITS || text[digits]) return false;
    long value = strtol(text, nullptr, 10);
    if (value < 1 || value > PORT_LAST) return false;
    *port = static_cast<int>(value);
    return true;
}

bool address_server_char(unsigned char c) {
    // strchr also finds the string's closing zero, so without the test of c a zero byte would
    // pass.
    return isalnum(c) || (c && strchr(".-_:[]", c));
}

bool address_name_char(unsigned char c) {
    return isalnum(c) || c == '-' || c == '.';
}
