// keynames.cpp -- the library's key constants by name, for settings.ini
#include "shell/keynames.h"

#include <allegro.h>

// One table pairs each key name with its scancode, and both lookups scan it from the top:
// keyname_code goes from name to code through same_name, keyname_of goes back by code. The macro
// makes the text and the constant from the same word, so the two cannot drift apart. A failed
// lookup gives 0 one way and null the other.
struct KeyName {
    // Points at a string literal, so a name handed out by keyname_of stays valid for the whole
    // run.
    const char *name;
    int code;
};

// Every key constant of the library but Esc, which no player may have, and the
// KEY_MODIFIERS and KEY_MAX markers, which are no keys.
#define KEY_NAME(n)                                                                                \
    { #n, KEY_##n }
// clang-format off
static const KeyName key_names[] = {
    KEY_NAME(A), KEY_NAME(B), KEY_NAME(C), KEY_NAME(D), KEY_NAME(E), KEY_NAME(F), KEY_NAME(G),
    KEY_NAME(H), KEY_NAME(I), KEY_NAME(J), KEY_NAME(K), KEY_NAME(L), KEY_NAME(M), KEY_NAME(N),
    KEY_NAME(O), KEY_NAME(P), KEY_NAME(Q), KEY_NAME(R), KEY_NAME(S), KEY_NAME(T), KEY_NAME(U),
    KEY_NAME(V), KEY_NAME(W), KEY_NAME(X), KEY_NAME(Y), KEY_NAME(Z), KEY_NAME(0), KEY_NAME(1),
    KEY_NAME(2), KEY_NAME(3), KEY_NAME(4), KEY_NAME(5), KEY_NAME(6), KEY_NAME(7), KEY_NAME(8),
    KEY_NAME(9), KEY_NAME(0_PAD), KEY_NAME(1_PAD), KEY_NAME(2_PAD), KEY_NAME(3_PAD),
    KEY_NAME(4_PAD), KEY_NAME(5_PAD), KEY_NAME(6_PAD), KEY_NAME(7_PAD), KEY_NAME(8_PAD),
    KEY_NAME(9_PAD), KEY_NAME(F1), KEY_NAME(F2), KEY_NAME(F3), KEY_NAME(F4), KEY_NAME(F5),
    KEY_NAME(F6), KEY_NAME(F7), KEY_NAME(F8), KEY_NAME(F9), KEY_NAME(F10), KEY_NAME(F11),
    KEY_NAME(F12), KEY_NAME(TILDE), KEY_NAME(MINUS), KEY_NAME(EQUALS), KEY_NAME(BACKSPACE),
    KEY_NAME(TAB), KEY_NAME(OPENBRACE), KEY_NAME(CLOSEBRACE), KEY_NAME(ENTER), KEY_NAME(COLON),
    KEY_NAME(QUOTE), KEY_NAME(BACKSLASH), KEY_NAME(BACKSLASH2), KEY_NAME(COMMA), KEY_NAME(STOP),
    KEY_NAME(SLASH), KEY_NAME(SPACE), KEY_NAME(INSERT), KEY_NAME(DEL), KEY_NAME(HOME),
    KEY_NAME(END), KEY_NAME(PGUP), KEY_NAME(PGDN), KEY_NAME(LEFT), KEY_NAME(RIGHT),
    KEY_NAME(UP), KEY_NAME(DOWN), KEY_NAME(SLASH_PAD), KEY_NAME(ASTERISK), KEY_NAME(MINUS_PAD),
    KEY_NAME(PLUS_PAD), KEY_NAME(DEL_PAD), KEY_NAME(ENTER_PAD), KEY_NAME(PRTSCR),
    KEY_NAME(PAUSE), KEY_NAME(ABNT_C1), KEY_NAME(YEN), KEY_NAME(KANA), KEY_NAME(CONVERT),
    KEY_NAME(NOCONVERT), KEY_NAME(AT), KEY_NAME(CIRCUMFLEX), KEY_NAME(COLON2), KEY_NAME(KANJI),
    KEY_NAME(EQUALS_PAD), KEY_NAME(BACKQUOTE), KEY_NAME(SEMICOLON), KEY_NAME(COMMAND),
    KEY_NAME(UNKNOWN1), KEY_NAME(UNKNOWN2), KEY_NAME(UNKNOWN3), KEY_NAME(UNKNOWN4),
    KEY_NAME(UNKNOWN5), KEY_NAME(UNKNOWN6), KEY_NAME(UNKNOWN7), KEY_NAME(UNKNOWN8),
    KEY_NAME(LSHIFT), KEY_NAME(RSHIFT), KEY_NAME(LCONTROL), KEY_NAME(RCONTROL), KEY_NAME(ALT),
    KEY_NAME(ALTGR), KEY_NAME(LWIN), KEY_NAME(RWIN), KEY_NAME(MENU), KEY_NAME(SCRLOCK),
    KEY_NAME(NUMLOCK), KEY_NAME(CAPSLOCK),
};
// clang-format on
#undef KEY_NAME

// ASCII letters only: a byte of 128 or more matches only itself, and no name has one.
static bool same_name(const char *a, const char *b) {
    // Both strings advance together, and a match needs both to end at once: "F1" against "F10"
    // fails at the third character, where the terminator meets '0'.
    for (;; a++, b++) {
        // A plain range test rather than toupper, which depends on the locale and is undefined for
        // negative char values.
        char x = *a >= 'a' && *a <= 'z' ? *a - 'a' + 'A' : *a;
        char y = *b >= 'a' && *b <= 'z' ? *b - 'a' + 'A' : *b;
        if (x != y) return false;
        if (!x) return true;
    }
}

// `name` must not be null, since same_name reads it at once; an empty string matches no entry.
int keyname_code(const char *name) {
    for (const KeyName &k : key_names)
        if (same_name(k.name, name)) return k.code;
    // The library numbers its keys from 1, so 0 is free to mean no key; parse_key in settings.cpp
    // relies on that.
    return 0;
}

const char *keyname_of(int code) {
    for (const KeyName &k : key_names)
        if (k.code == code) return k.name;
    // Also the answer for 0 and for KEY_ESC, so callers must check before printing the name.
    return nullptr;
}
