// watchers.cpp -- the host's watchers: greeted, fed and dropped
#include "net/watchers.h"

#include <enet/enet.h>

#include <cstdio>
#include <vector>

#include "net/watch_stream.h"

enum {
    CHANNEL_RELIABLE = 0,
    // What a watcher may have on its way at once: a packet of ticks is some 130 bytes,
    // so a watcher catching up takes about 60 of them a round trip, and one that stops
    // answering costs the host no more than this.
    WINDOW_BYTES = 8 * 1024,
    PACKETS_PER_SERVICE = 16,
    // Ticks gathered before a run goes out live: a tenth of a second, well inside the
    // watcher's delay, costs the host a sixth of the packets one a tick would.
    BATCH_TICKS = 6,
    // A watcher this many ticks behind the round, once it has had time to catch up, is
    // dropped: 20 seconds.
    BEHIND_MOST = 20 * 60,
    CATCH_UP_MS = 5000,
};

struct Watcher {
    ENetPeer *peer;
    bool greeted;
    bool round_sent; // ROUND of the present round
    size_t sent;     // ticks of the round sent
    enet_uint32 since;
    int number; // as the host's lines name it, 1 on
    int held;   // services its next ticks have waited
};

struct NetWatchers {
    std::vector<Watcher> list;
    NetHello mine;
    bool round_on;
    std::vector<uint16_t> words;
    std::vector<uint64_t> sums; // after every 60th tick
    int numbered;
    int timeout_ms;
    size_t most;
};

NetWatchers *net_watchers_create() {
    NetWatchers *w = new NetWatchers{};
    w->most = NET_WATCHERS_MAX;
    return w;
}

void net_watchers_limit(NetWatchers *w, int most) {
    w->most = static_cast<size_t>(most < 0 ? 0 : most > NET_WATCHERS_MAX ? NET_WATCHERS_MAX : most);
}

void net_watchers_free(NetWatchers *w) {
    delete w;
}

void net_watchers_hello(NetWatchers *w, const NetHello &mine) {
    w->mine = mine;
}

static Watcher *find(NetWatchers *w, const ENetPeer *peer) {
    for (Watcher &one : w->list)
        if (one.peer == peer) return &one;
    return nullptr;
}

bool net_watchers_owns(const NetWatchers *w, const ENetPeer *peer) {
    return find(const_cast<NetWatchers *>(w), peer) != nullptr;
}

bool net_watchers_admit(NetWatchers *w, ENetPeer *peer, int timeout_ms) {
    w->timeout_ms = timeout_ms;
    const enet_uint32 ms = static_cast<enet_uint32>(timeout_ms);
    enet_peer_ping_interval(peer, ms / 4 < 250 ? ms / 4 : 250);
    enet_peer_timeout(peer, 0, ms, ms);
    if (w->list.size() >= w->most) {
        fprintf(stderr, "pluffet: a watcher turned away: %zu watch already\n", w->most);
        fflush(stderr);
        enet_peer_disconnect(peer, NET_CLOSE_FULL);
        return false;
    }
    w->list.push_back(Watcher{peer, false, false, 0, enet_time_get(), ++w->numbered, 0});
    return true;
}

static bool send(ENetPeer *peer, const NetWatchMessage &m) {
    unsigned char bytes[NET_WATCH_MESSAGE_MAX];
    const size_t size = net_watch_encode(m, bytes, sizeof bytes);
    ENetPacket *packet =
        size ? enet_packet_create(bytes, size, ENET_PACKET_FLAG_RELIABLE) : nullptr;
    if (!packet) return false;
    if (enet_peer_send(peer, CHANNEL_RELIABLE, packet) == 0) return true;
    enet_packet_destroy(packet);
    return false;
}

// One line on the host's stderr, and the watcher told why it goes.
static void drop(NetWatchers *w, Watcher *one, const char *why, enet_uint32 reason) {
    fprintf(stderr, "pluffet: watcher %d dropped: %s\n", one->number, why);
    fflush(stderr);
    enet_peer_disconnect(one->peer, reason);
    w->list.erase(w->list.begin() + (one - w->list.data()));
}

void net_watchers_receive(NetWatchers *w, ENetPeer *peer, const unsigned char *data, size_t size) {
    Watcher *one = find(w, peer);
    NetMessage m;
    if (!one || !net_message_decode(data, size, &m, nullptr, 0)) return; // junk
    if (m.type == NET_MSG_BYE) return;
    if (m.type != NET_MSG_HELLO || one->greeted) {
        drop(w, one, "it broke the rules", NET_CLOSE_RULES);
        return;
    }
    NetWatchMessage answer = {};
    answer.type = NET_MSG_WELCOME;
    const int reason = net_hello_compare(w->mine, m.hello);
    if (reason) {
        answer.other.type = NET_MSG_REFUSE;
        answer.other.reason = reason;
        send(peer, answer);
        enet_peer_disconnect_later(peer, NET_CLOSE_RULES);
        w->list.erase(w->list.begin() + (one - w->list.data()));
        return;
    }
    answer.other.type = NET_MSG_WELCOME;
    answer.other.hello = w->mine;
    send(peer, answer);
    one->greeted = true;
    one->since = enet_time_get();
}

void net_watchers_gone(NetWatchers *w, const ENetPeer *peer) {
    Watcher *one = find(w, peer);
    if (one) w->list.erase(w->list.begin() + (one - w->list.data()));
}

// The next run of ticks for `one`: up to the next multiple of 60, with its checksum there.
static bool send_run(NetWatchers *w, Watcher *one) {
    NetWatchMessage m = {};
    m.type = NET_MSG_WATCH_TICKS;
    m.first = static_cast<uint32_t>(one->sent);
    const size_t boundary = (one->sent / 60 + 1) * 60;
    const size_t end = boundary < w->words.size() ? boundary : w->words.size();
    m.count = static_cast<int>(end - one->sent);
    for (int i = 0; i < m.count; i++) m.words[i] = w->words[one->sent + i];
    if (end == boundary) m.checksum = w->sums[boundary / 60 - 1];
    if (!send(one->peer, m)) return false;
    one->sent = end;
    one->held = 0;
    return true;
}

static size_t in_flight(const ENetPeer *peer) {
    size_t bytes = peer->reliableDataInTransit;
    for (ENetListIterator i = enet_list_begin(&peer->outgoingCommands);
         i != enet_list_end(&peer->outgoingCommands) && bytes < WINDOW_BYTES;
         i = enet_list_next(i)) {
        const ENetOutgoingCommand *c = reinterpret_cast<const ENetOutgoingCommand *>(i);
        bytes += c->packet ? c->packet->dataLength : 16;
    }
    return bytes;
}

// Sends each watcher what it may take now; `all`: what is left of the round, batched
// or not (the round is over).
static void serve(NetWatchers *w, bool all) {
    const enet_uint32 now = enet_time_get();
    for (size_t i = 0; i < w->list.size(); i++) {
        Watcher *one = &w->list[i];
        const enet_uint32 silent = now - one->peer->lastReceiveTime; // wraps as ENet's clock
        if (silent >= static_cast<enet_uint32>(w->timeout_ms) && silent < 0x80000000u) {
            drop(w, one, "it fell silent", NET_CLOSE_SLOW);
            i--;
            continue;
        }
        // One that never says who it is keeps no slot from a real watcher.
        if (!one->greeted && now - one->since > static_cast<enet_uint32>(w->timeout_ms)) {
            drop(w, one, "it never said who it is", NET_CLOSE_RULES);
            i--;
            continue;
        }
        if (!one->greeted || !w->round_on) continue;
        if (!one->round_sent) {
            NetWatchMessage m = {};
            m.type = NET_MSG_WATCH_ROUND;
            if (!send(one->peer, m)) continue;
            one->round_sent = true;
            one->sent = 0;
            one->since = now;
        }
        // A run goes out once it is BATCH_TICKS long or has waited as many services.
        const size_t pending = w->words.size() - one->sent;
        one->held = pending ? one->held + 1 : 0;
        const bool due = all || pending >= BATCH_TICKS || one->held >= BATCH_TICKS;
        for (int p = 0; due && p < PACKETS_PER_SERVICE && one->sent < w->words.size() &&
                        in_flight(one->peer) < WINDOW_BYTES;
             p++)
            if (!send_run(w, one)) break;
        if (w->words.size() - one->sent > BEHIND_MOST && now - one->since > CATCH_UP_MS) {
            drop(w, one, "it cannot keep up", NET_CLOSE_SLOW);
            i--;
        }
    }
}

void net_watchers_service(NetWatchers *w) {
    serve(w, false);
}

void net_watchers_close(NetWatchers *w, unsigned reason) {
    serve(w, true); // the round's last ticks, as far as each window lets them go
    for (Watcher &one : w->list) enet_peer_disconnect_later(one.peer, reason);
    w->list.clear();
}

int net_watchers_count(const NetWatchers *w) {
    int n = 0;
    for (const Watcher &one : w->list) n += one.greeted;
    return n;
}

void net_watchers_round_begin(NetWatchers *w) {
    w->round_on = true;
    w->words.clear();
    w->sums.clear();
    for (Watcher &one : w->list) one.round_sent = false;
}

void net_watchers_confirmed(NetWatchers *w, uint16_t word, uint64_t state_after) {
    w->words.push_back(word);
    if (w->words.size() % 60 == 0) w->sums.push_back(state_after);
}
