// link.h -- the connection between two games over UDP, with ENet: one host, one joiner,
// messages sent reliable or not, and the other's arrival, leaving and silence
#pragma once

#include <cstddef>

#include "net/message.h"

enum {
    NET_DEFAULT_PORT = 24680,
    // A peer silent this long is dropped: the link watches the time since its last
    // packet or answer to a ping, as ENet's own timeout may wait longer (by default
    // up to 30 s).
    NET_TIMEOUT_MS = 5000,
    // ENet events one service takes in at most: a flood of packets cannot hold up a
    // tick. ENet reads no more of its socket while events it has read wait to be taken,
    // so a service takes in all it can up to this many, lest a flood leave the other's
    // real messages behind a queue that only grows.
    NET_LINK_EVENTS_PER_SERVICE = 4096,
    // Messages the link keeps for the game at most, many times what a game sends in a
    // tick; a peer that sends more has the rest dropped, with one line, once.
    NET_LINK_MESSAGES_KEPT = 256,
};

// What happened on the link since the last service.
enum NetLinkEventKind {
    NET_LINK_CONNECTED = 1,    // the other game is connected
    NET_LINK_RECEIVED = 2,     // a message from it: data[0..size)
    NET_LINK_DISCONNECTED = 3, // it closed the link on purpose (net_link_close)
    NET_LINK_TIMED_OUT = 4,    // silent for NET_TIMEOUT_MS, or it died: no closing came
    NET_LINK_UNREACHABLE = 5,  // joining: nobody answered at the address
    NET_LINK_REFUSED = 6,      // joining: the host already has its one other player
};

struct NetLinkEvent {
    int kind; // NetLinkEventKind
    // NET_LINK_RECEIVED: the packet's bytes; a packet longer than any message is
    // handed on cut to NET_MESSAGE_MAX + 1 bytes, which no message decodes.
    unsigned char data[NET_MESSAGE_MAX + 1];
    size_t size;
};

struct NetLink;

// Hosts a game on `port` of every address of this machine (0: a free port, for the
// tests; net_link_port tells which). It takes one other game: once it keeps that one
// (net_link_keep), a second joiner is turned away at once (it sees NET_LINK_REFUSED).
// Null, with one line in `why`, when the port cannot be had.
NetLink *net_link_host(int port, char *why, size_t why_size);

// Joins the game hosted at "ADDRESS[:PORT]": a name or a dotted IPv4 address (ENet
// speaks IPv4 only), the port NET_DEFAULT_PORT when not given. Null, with one line in
// `why`, for an address that does not parse or resolve (a name is asked of the
// system's resolver, which may take a moment); a host that does not answer is
// NET_LINK_UNREACHABLE after the timeout.
NetLink *net_link_join(const char *address, char *why, size_t why_size);

// Splits "ADDRESS[:PORT]": false for an empty address, a port out of 1..65535 or junk
// after the colon.
bool net_link_parse_address(const char *text, char *host, size_t host_size, int *port);

// ADDRESS[:PORT] as a joiner may give it: net_link_parse_address, the ADDRESS being an
// IPv4 address or a host name (letters, digits, '-' and '.'), which is also all a name
// of the DNS may hold. *port is 0 when no PORT is given.
bool net_link_parse_join(const char *text, char *host, size_t host_size, int *port);

// Takes in what arrived, never waiting: call once a logic tick, then read the events.
// Sends what net_link_send queued. Packets from anyone but the connected other game
// never become events: ENet matches each packet to its peer by the peer's id, address
// and session, and drops the rest; a second peer's messages are dropped here.
void net_link_service(NetLink *link);

// The next event net_link_service took in, in order; false when none is left.
bool net_link_event(NetLink *link, NetLinkEvent *out);

// The host keeps its other game from now on, as it has said who it is: a second joiner
// is turned away (NET_LINK_REFUSED). Until then a new joiner takes the place of the one
// before, which is let go as by net_link_drop, so a stranger that connects and waits
// keeps no one out.
void net_link_keep(NetLink *link);

// The host lets its other game go (one that never said who it is, say) and waits for
// another: the peer is disconnected at once and the events it left are dropped. A
// joiner's link, or a host with no other game, is left as it is.
void net_link_drop(NetLink *link);

// Sends one message to the other game at once. Reliable messages arrive once and in
// order among themselves (ENet channel 0); unreliable ones may be lost, and a late one
// is dropped rather than delivered out of order (channel 1).
// False when no game is connected or the packet cannot be made.
bool net_link_send(NetLink *link, const unsigned char *data, size_t size, bool reliable);

bool net_link_connected(const NetLink *link);
int net_link_port(const NetLink *link);          // the port hosted on, or joined
int net_link_round_trip_ms(const NetLink *link); // ENet's smoothed estimate; 0 unconnected
// How far the round trips stray from that estimate, on average (ENet's); 0 unconnected.
int net_link_round_trip_variance_ms(const NetLink *link);

// Drops a peer silent for `ms` instead of NET_TIMEOUT_MS: the tests shorten it.
void net_link_set_timeout(NetLink *link, int ms);

// Closes the link: what was queued reliable is sent first, then the other game sees
// NET_LINK_DISCONNECTED. Services the link at most `linger_ms` for that (0: closes at
// once, the other sees the closing only if it already went out), then frees it.
void net_link_close(NetLink *link, int linger_ms);
