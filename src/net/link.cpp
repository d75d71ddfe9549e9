// link.cpp -- the connection between two games, over ENet
#include "net/link.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "shell/address.h"
#include "shell/why.h"

enum {
    CHANNEL_RELIABLE = 0,
    CHANNEL_UNRELIABLE = 1, // sequenced: a packet older than one delivered is dropped
    CHANNELS = 2,
    // The host's peer slots: its player, and one to turn a second joiner away with a
    // word rather than let it knock until it gives up.
    HOST_PEERS = 2,
    // The value a disconnection carries: why it came. ENet's own timeout carries 0.
    CLOSE_BYE = 0x42594521,  // net_link_close
    CLOSE_BUSY = 0x42555359, // the host already has its other player
    // A live peer answers ENet's pings, one every PING_MS when nothing else passes, so
    // it is never silent much longer than that.
    PING_MS = 250,
    // What ENet holds of one peer at most: a packet of any message with room to spare
    // (its default takes 32 MB, put together from fragments), and the data received
    // but not yet taken (32 MB by default): what one service can read in, its most
    // datagrams of the longest. What a peer sends past that is dropped as it comes.
    MOST_PACKET_BYTES = 4096,
    MOST_WAITING_BYTES = 1024 * 1024,
};

struct NetLink {
    ENetHost *host;
    ENetPeer *peer; // the other game: the joined host, or the host's one player
    bool hosting;
    bool connected; // the other game has been connected since the start
    bool kept;      // the host keeps its other game: net_link_keep
    int port;
    int timeout_ms;
    enet_uint32 started; // when the joiner began to knock, in enet_time_get's ms
    bool junk_said;      // the line on datagrams no game sends has been given
    bool flood_said;     // the line on more messages than the link keeps has been given
    size_t messages;     // NET_LINK_RECEIVED events in `events`
    std::deque<NetLinkEvent> events;
};

static int enet_users = 0;

static bool enet_start() {
    if (enet_users == 0 && enet_initialize() != 0) return false;
    enet_users++;
    return true;
}

static void enet_stop() {
    if (--enet_users == 0) enet_deinitialize();
}

// ENet's own timeout for `peer`: it only decides when it sends a packet again, and
// waits twice as long each time, so it may let a silent peer go well past its limit.
// The service watches the silence itself (check_silence); this stays as a backstop.
static void set_timeout(const NetLink *link, ENetPeer *peer) {
    const enet_uint32 ms = static_cast<enet_uint32>(link->timeout_ms);
    const enet_uint32 ping = PING_MS;
    enet_peer_ping_interval(peer, ms / 4 < ping ? ms / 4 : ping);
    enet_peer_timeout(peer, 0, ms, ms);
}

static NetLink *link_make(ENetHost *host, bool hosting, int port) {
    host->maximumPacketSize = MOST_PACKET_BYTES;
    host->maximumWaitingData = MOST_WAITING_BYTES;
    NetLink *link = new NetLink{};
    link->host = host;
    link->hosting = hosting;
    link->port = port;
    link->timeout_ms = NET_TIMEOUT_MS;
    return link;
}

NetLink *net_link_host(int port, char *why, size_t why_size) {
    if (port < 0 || port > 65535) {
        why_say(why, why_size, "%d is no port", port);
        return nullptr;
    }
    if (!enet_start()) {
        why_say(why, why_size, "the network library did not start");
        return nullptr;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = static_cast<enet_uint16>(port);
    ENetHost *host = enet_host_create(&address, HOST_PEERS, CHANNELS, 0, 0);
    if (!host) {
        why_say(why, why_size, "port %d cannot be had: another program may hold it", port);
        enet_stop();
        return nullptr;
    }
    return link_make(host, true, host->address.port);
}

bool net_link_parse_address(const char *text, char *host, size_t host_size, int *port) {
    const char *colon = strchr(text, ':');
    size_t length = colon ? static_cast<size_t>(colon - text) : strlen(text);
    if (length == 0 || length >= host_size) return false;
    *port = NET_DEFAULT_PORT;
    if (colon) {
        if (!address_port(colon + 1, port)) return false;
    }
    memcpy(host, text, length);
    host[length] = '\0';
    return true;
}

bool net_link_parse_join(const char *text, char *host, size_t host_size, int *port) {
    if (!net_link_parse_address(text, host, host_size, port)) return false;
    for (const char *c = host; *c; c++)
        if (!address_name_char(static_cast<unsigned char>(*c))) return false;
    if (!strchr(text, ':')) *port = 0;
    return true;
}

NetLink *net_link_join(const char *text, char *why, size_t why_size) {
    char name[256];
    int port;
    if (!net_link_parse_address(text, name, sizeof name, &port)) {
        why_say(why, why_size, "\"%s\" is no address to join: give ADDRESS or ADDRESS:PORT",
                why_shown(text).c_str());
        return nullptr;
    }
    if (!enet_start()) {
        why_say(why, why_size, "the network library did not start");
        return nullptr;
    }
    ENetAddress address{};
    address.port = static_cast<enet_uint16>(port);
    ENetHost *host = nullptr;
    if (enet_address_set_host(&address, name) != 0) {
        why_say(why, why_size, "%s cannot be found", why_shown(name).c_str());
    } else if (!(host = enet_host_create(nullptr, 1, CHANNELS, 0, 0))) {
        why_say(why, why_size, "no network port can be had to join from");
    }
    if (!host) {
        enet_stop();
        return nullptr;
    }
    NetLink *link = link_make(host, false, port);
    link->peer = enet_host_connect(host, &address, CHANNELS, 0);
    if (!link->peer) {
        why_say(why, why_size, "%s cannot be joined", why_shown(name).c_str());
        enet_host_destroy(host);
        enet_stop();
        delete link;
        return nullptr;
    }
    set_timeout(link, link->peer);
    link->started = enet_time_get();
    return link;
}

static void push(NetLink *link, int kind) {
    NetLinkEvent e;
    e.kind = kind;
    e.size = 0;
    link->events.push_back(e);
}

static void take_packet(NetLink *link, const ENetEvent &ev) {
    if (ev.peer == link->peer && link->connected && link->messages >= NET_LINK_MESSAGES_KEPT) {
        if (!link->flood_said) {
            fprintf(stderr, "pluffet: the other game sends more messages than any game does; "
                            "the rest are dropped\n");
            fflush(stderr);
        }
        link->flood_said = true;
    } else if (ev.peer == link->peer && link->connected) {
        link->messages++;
        NetLinkEvent e;
        e.kind = NET_LINK_RECEIVED;
        e.size = ev.packet->dataLength < sizeof e.data ? ev.packet->dataLength : sizeof e.data;
        memcpy(e.data, ev.packet->data, e.size);
        link->events.push_back(e);
    }
    enet_packet_destroy(ev.packet);
}

static void take_connect(NetLink *link, const ENetEvent &ev) {
    if (link->hosting && link->peer && ev.peer != link->peer && link->kept) {
        // A second joiner: told so, and its slot free again within the timeout
        // should it never answer.
        set_timeout(link, ev.peer);
        enet_peer_disconnect(ev.peer, CLOSE_BUSY);
        return;
    }
    // One that never said who it is keeps nobody out: the new joiner takes its place.
    if (link->hosting && link->peer && ev.peer != link->peer) net_link_drop(link);
    if (link->hosting) {
        link->peer = ev.peer;
        set_timeout(link, ev.peer);
    }
    link->connected = true;
    push(link, NET_LINK_CONNECTED);
}

static void take_disconnect(NetLink *link, const ENetEvent &ev) {
    if (ev.peer != link->peer) return; // a turned-away joiner, gone
    int kind = NET_LINK_TIMED_OUT;
    if (ev.data == CLOSE_BYE)
        kind = NET_LINK_DISCONNECTED;
    else if (ev.data == CLOSE_BUSY && !link->hosting)
        kind = NET_LINK_REFUSED;
    else if (!link->connected)
        kind = NET_LINK_UNREACHABLE;
    link->peer = nullptr;
    link->connected = false;
    link->kept = false;
    push(link, kind);
}

// Drops the other game once nothing has come from it for the timeout: no packet and
// no answer to a ping (a joiner: no answer since it began to knock).
static void check_silence(NetLink *link) {
    if (!link->peer) return;
    const enet_uint32 since = link->connected ? link->peer->lastReceiveTime : link->started;
    if (!link->connected && link->hosting) return;      // no one knocking yet
    const enet_uint32 silent = enet_time_get() - since; // wraps as ENet's clock does
    if (silent < static_cast<enet_uint32>(link->timeout_ms) || silent > 0x80000000u) return;
    enet_peer_reset(link->peer);
    link->peer = nullptr;
    link->kept = false;
    push(link, link->connected ? NET_LINK_TIMED_OUT : NET_LINK_UNREACHABLE);
    link->connected = false;
}

// ENet reads its socket until a datagram it cannot take: an empty one reads as "nothing
// more" and one longer than its buffer as an error, and either ends the reading for
// that service, whatever waits behind it, so a stranger sending them could hold every
// packet of the other game back until the socket's buffer overflows. Such a datagram
// at the head of the socket's queue is dropped here (one line says so, once); true
// when something is there to read on.
static bool drop_junk(NetLink *link) {
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    unsigned char byte;
    const int socket = link->host->socket;
    ssize_t size = recvfrom(socket, &byte, 1, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT,
                            reinterpret_cast<sockaddr *>(&from), &from_size);
    if (size < 0) return false; // nothing waits
    // A datagram ENet takes: it stopped at the most it reads at once.
    if (size > 0 && static_cast<size_t>(size) <= sizeof link->host->packetData[0]) return true;
    recv(socket, &byte, 1, MSG_DONTWAIT);
    if (!link->junk_said) {
        char address[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
        fprintf(stderr,
                "pluffet: datagrams no game sends (empty, or longer than any) come from %s:%d; "
                "they are dropped\n",
                address, ntohs(from.sin_port));
        fflush(stderr);
        link->junk_said = true;
    }
    return true;
}

void net_link_service(NetLink *link) {
    ENetEvent ev;
    for (int i = 0; i < NET_LINK_EVENTS_PER_SERVICE; i++) {
        if (enet_host_service(link->host, &ev, 0) <= 0) {
            if (drop_junk(link)) continue;
            break;
        }
        switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
            take_connect(link, ev);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            take_disconnect(link, ev);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            take_packet(link, ev);
            break;
        default:
            break;
        }
    }
    check_silence(link);
    enet_host_flush(link->host);
}

void net_link_keep(NetLink *link) {
    if (link && link->hosting && link->peer) link->kept = true;
}

void net_link_drop(NetLink *link) {
    if (!link || !link->hosting) return;
    link->kept = false;
    if (link->peer) enet_peer_disconnect_now(link->peer, CLOSE_BUSY);
    link->peer = nullptr;
    link->connected = false;
    link->events.clear(); // what it sent is not the next one's
    link->messages = 0;
}

bool net_link_event(NetLink *link, NetLinkEvent *out) {
    if (link->events.empty()) return false;
    *out = link->events.front();
    link->events.pop_front();
    if (out->kind == NET_LINK_RECEIVED) link->messages--;
    return true;
}

bool net_link_send(NetLink *link, const unsigned char *data, size_t size, bool reliable) {
    if (!link->connected || !link->peer) return false;
    ENetPacket *packet = enet_packet_create(data, size, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return false;
    if (enet_peer_send(link->peer, reliable ? CHANNEL_RELIABLE : CHANNEL_UNRELIABLE, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    // On the wire now, not at the next service a tick later: a tick's commands then
    // reach the other game in the tick they are made.
    enet_host_flush(link->host);
    return true;
}

int net_link_round_trip_variance_ms(const NetLink *link) {
    return link->connected ? static_cast<int>(link->peer->roundTripTimeVariance) : 0;
}

bool net_link_connected(const NetLink *link) {
    return link->connected;
}

int net_link_port(const NetLink *link) {
    return link->port;
}

int net_link_round_trip_ms(const NetLink *link) {
    return link->connected ? static_cast<int>(link->peer->roundTripTime) : 0;
}

void net_link_set_timeout(NetLink *link, int ms) {
    link->timeout_ms = ms > 0 ? ms : NET_TIMEOUT_MS;
    if (link->peer) set_timeout(link, link->peer);
}

void net_link_close(NetLink *link, int linger_ms) {
    if (!link) return;
    if (link->peer && link->connected) {
        if (linger_ms > 0) {
            // Sent after everything queued; the wait ends when the other has it.
            enet_peer_disconnect_later(link->peer, CLOSE_BYE);
            const enet_uint32 until = enet_time_get() + static_cast<enet_uint32>(linger_ms);
            ENetEvent ev;
            for (enet_uint32 now = enet_time_get(); now < until; now = enet_time_get()) {
                int got = enet_host_service(link->host, &ev, until - now);
                if (got < 0) break;
                if (got == 0) continue;
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
                if (ev.type == ENET_EVENT_TYPE_DISCONNECT && ev.peer == link->peer) break;
            }
        } else {
            enet_peer_disconnect(link->peer, CLOSE_BYE);
            enet_host_flush(link->host);
        }
    }
    enet_host_destroy(link->host);
    enet_stop();
    delete link;
}
