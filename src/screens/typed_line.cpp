// typed_line.cpp -- a line the player types on a menu screen
#include "screens/typed_line.h"

#include <cstdio>
#include <cstring>

#include "shell/address.h"

void typed_line_start(TypedLine *line, TypedLineKind kind, int most, const char *text) {
    line->kind = kind;
    line->most = most < TYPED_LINE_SIZE - 1 ? most : TYPED_LINE_SIZE - 1;
    snprintf(line->text, sizeof line->text, "%.*s", line->most, text ? text : "");
}

// What a machine to join may be called, and the ':' before its port.
bool typed_line_allows(TypedLineKind kind, char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (kind == TYPED_DIGITS) return u >= '0' && u <= '9';
    return address_name_char(u) || c == ':';
}

bool typed_line_take(TypedLine *line, const TickCommands &c) {
    size_t n = strlen(line->text);
    for (const char *t = c.typed; *t && t < c.typed + COMMANDS_TYPED_MOST; t++) {
        if (*t == '\r') return true;
        if (*t == '\b') {
            if (n) line->text[--n] = 0;
        } else if (typed_line_allows(line->kind, *t) && static_cast<int>(n) < line->most) {
            line->text[n++] = *t;
            line->text[n] = 0;
        }
    }
    return false;
}
