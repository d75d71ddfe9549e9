// lobby.h -- the screens of a game on two machines around its round: the host's wait
// for the second player, the joiner's call, the story with the link kept alive, and
// the notice that says why a game on two machines ended
#pragma once

#include <netinet/in.h>

#include "net/link.h"
#include "screens/screen.h"

// The lobby is the host's waiting screen or the joiner's connecting screen, as the
// command line chose; in a game at one keyboard it is left at once (LOBBY_LOCAL).
// Given up on a game chosen in the menu, the lobby goes back there (LOBBY_BACK).
enum { LOBBY_LOCAL = 1, LOBBY_READY, LOBBY_GIVE_UP, LOBBY_FAILED, LOBBY_BACK };
extern const ScreenRow lobby_screen;

// The story before a round on two machines: it cannot be skipped, so both machines
// come to the round together; Esc leaves the game (the other machine is told).
enum { NET_STORY_OVER = 1, NET_STORY_LEFT, NET_STORY_LOST };
extern const ScreenRow net_story_screen;

// The notice: netplay_notice_text() for two seconds, or until Esc; then the title.
enum { NOTICE_TICKS = 2 * 60, NOTICE_OVER = 1 };
extern const ScreenRow notice_screen;

// The lobby's answer to one link event: its outcome (0: the wait goes on). The host
// answers the joiner's HELLO with WELCOME or, when the games differ, REFUSE; the joiner
// sends HELLO once connected and takes WELCOME or REFUSE. The host waits on past a game
// that leaves, falls silent, breaks the rules or does not say HELLO within five seconds
// before the handshake: it lets that one go and the next may join.
int lobby_handle(const NetLinkEvent &event);

// The addresses the host's screen shows: IPv4 addresses of the machine's interfaces
// that are up, those of the loopback (127.x) only when there is no other. Writes at
// most `most`, returns how many.
enum { LOBBY_ADDRESSES_SHOWN = 4 };
int lobby_pick_addresses(const struct ifaddrs *list, in_addr *out, int most);

// Splits `text` into lines of at most `width` characters at its spaces, in upper case,
// as the game's font shows texts; returns the lines written (at most `most`).
enum { LOBBY_LINE_WIDTH = 38, LOBBY_LINE_SIZE = LOBBY_LINE_WIDTH + 1 };
int lobby_wrap(const char *text, char (*lines)[LOBBY_LINE_SIZE], int most);
