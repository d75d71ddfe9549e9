// keynames.h -- the library's key constants by name, for settings.ini
#pragma once

// The scancode of a key named as the library's KEY_ constant without its prefix, in
// any case ("left", "RSHIFT", "Pgdn"); 0 for a name that is no key. Esc is refused
// too: it belongs to no player, since it leaves the round.
int keyname_code(const char *name);

// The name of a scancode as keyname_code takes it, or null.
const char *keyname_of(int code);
