// watchers.h -- the games that watch a host's round from other machines: each greeted as
// a second player is, fed the round's confirmed ticks from its start at a pace bounded
// per watcher, and dropped, with one line on stderr, when it cannot keep up or breaks
// the rules. The link hands them over (net_link_watchers); they never touch its player.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/message.h"

enum {
    NET_WATCHERS_MAX = 8,
    // The connect data a watching game joins with; a player joins with 0.
    NET_CONNECT_WATCH = 0x57415443,
    // Why the host closes on a watcher, as its disconnection says.
    NET_CLOSE_FULL = 0x46554c4c,  // the host has all the watchers it takes
    NET_CLOSE_SLOW = 0x534c4f57,  // it fell too far behind the round
    NET_CLOSE_RULES = 0x52554c45, // it sent what no watcher may
};

struct _ENetPeer;
struct NetWatchers;

NetWatchers *net_watchers_create();
void net_watchers_free(NetWatchers *watchers);

// How many watchers the host takes, 0 to NET_WATCHERS_MAX (a number out of it is
// taken as the nearest); NET_WATCHERS_MAX until said.
void net_watchers_limit(NetWatchers *watchers, int most);

// The host's greeting: a watcher's HELLO is compared with it, as a player's is.
void net_watchers_hello(NetWatchers *watchers, const NetHello &mine);

// A game knocking as a watcher: false (and it is turned away, one line on stderr) past
// the limit.
bool net_watchers_admit(NetWatchers *watchers, _ENetPeer *peer, int timeout_ms);
bool net_watchers_owns(const NetWatchers *watchers, const _ENetPeer *peer);
// A packet from a watcher: junk is ignored, a message out of place drops it.
void net_watchers_receive(NetWatchers *watchers, _ENetPeer *peer, const unsigned char *data,
                          size_t size);
void net_watchers_gone(NetWatchers *watchers, const _ENetPeer *peer);
// Sends each watcher what it may take now (live ticks a few at a time); drops the
// silent and the too slow.
void net_watchers_service(NetWatchers *watchers);
// Sends every watcher what is left of the round, as far as its window lets, and says
// goodbye with `reason` (what was queued goes first).
void net_watchers_close(NetWatchers *watchers, unsigned reason);

// Watchers connected and greeted.
int net_watchers_count(const NetWatchers *watchers);

// The round the watchers see: it begins (its ticks from 0), and each confirmed tick in
// order, with the state's checksum after it (only every 60th is sent).
void net_watchers_round_begin(NetWatchers *watchers);
void net_watchers_confirmed(NetWatchers *watchers, uint16_t word, uint64_t state_after);
