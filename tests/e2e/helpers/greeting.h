// greeting.h -- what the tests' own network peers do first: the library started without a
// display and the HELLO the game would send, made from the level and jingles of the run
// folder they run in
#pragma once

#include <allegro.h>

#include <cerrno>
#include <cstdlib>

#include "media/sound.h"
#include "net/message.h"
#include "screens/netplay.h"

// False when the library does not start.
inline bool greeting_make(NetMessage *hello) {
    set_uformat(U_ASCII);
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return false;
    sound_load(SOUND_HURRY_UP);
    sound_load(SOUND_TOO_LATE);
    *hello = NetMessage{};
    hello->type = NET_MSG_HELLO;
    hello->hello = netplay_hello();
    return true;
}
