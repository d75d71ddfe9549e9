// netplay.h -- a game on two machines as its screens share it: which machine this is,
// the link to the other one from the waiting screen to the end of the round, the
// handshake, and the one line shown when the game ends otherwise than by its round
#pragma once

#include <cstddef>

#include "net/link.h"
#include "net/message.h"

// This machine's part: none (a game at one keyboard), the host's (player one) or the
// joiner's (player two).
enum NetplayRole { NETPLAY_NONE, NETPLAY_HOST, NETPLAY_JOIN };

// What the command line chose: the role, the joiner's address and the port (0: the
// [net] port of the settings).
void netplay_choose(NetplayRole role, const char *join_host, int port);
NetplayRole netplay_role();
// Whether the game was chosen in the menu rather than on the command line: giving up
// in its lobby then goes back to the menu instead of ending the game.
void netplay_from_menu(bool from_menu);
bool netplay_chosen_in_menu();
// "host" or "join", as file names say it.
const char *netplay_role_name();
// The player this machine plays: 0 for the host, 1 for the joiner.
int netplay_player();

// Opens the link as chosen: hosts on the port, or joins the address. False, with the
// notice set, when it cannot (the port taken). A host name is looked up first, away
// from the loop: netplay_open_step tells when the link is open.
bool netplay_open();
// 1 once the link is open, 0 while the name is still looked up, -1 (the notice set)
// when it cannot be found or joined.
int netplay_open_step();
NetLink *netplay_link();
// The port hosted on, and "ADDRESS:PORT" as joined, for the waiting screens.
int netplay_port();
const char *netplay_target();

// This game's HELLO from the level file and the jingles loaded.
NetHello netplay_hello();

// The ticks lockstep holds this machine's keys back: [net] input_delay, or for auto
// what the round trip the link has measured so far (through the story) needs, said in
// one line on stdout.
int netplay_input_delay();

// Encodes and sends `message` to the other machine; false when it cannot go.
bool netplay_send(const NetMessage &message, bool reliable);

// Decodes a received packet; false, with the notice set (and printed), for one that
// breaks the rules: the game then ends.
bool netplay_decode(const NetLinkEvent &event, NetMessage *out);

// Closes the link, if open: with `bye` it lingers a moment, so what was queued and the
// closing itself (this machine leaves on purpose) reach the other machine.
void netplay_close(bool bye);

// The line the notice screen shows next; a fault also goes to stderr, once, as a line
// of its own. The text is kept as given and shown in upper case.
void netplay_notice(const char *text, bool fault);
const char *netplay_notice_text();

// The notice for a link event that ends the game (the other machine left, cannot be
// reached, nobody hosts, the host has its second player); false for other events.
bool netplay_notice_for(const NetLinkEvent &event);
