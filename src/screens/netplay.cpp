// netplay.cpp -- a game on two machines as its screens share it
#include "screens/netplay.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "game/level.h"
#include "game/round.h"
#include "game/session.h"
#include "media/sound.h"
#include "net/rollback.h"
#include "net/watch_stream.h"
#include "net/watchers.h"
#include "shell/globals.h"
#include "shell/settings.h"

enum {
    // Long enough for the last commands and the link's closing to reach the other
    // machine on any link the game is played on; the game stands still at most this
    // long, once.
    NETPLAY_LINGER_MS = 250,
    NETPLAY_NOTICE_SIZE = 400, // room for a host name of the longest
    NETPLAY_TARGET_SIZE = 256, // a name of the DNS and more
};

static NetplayRole role = NETPLAY_NONE;
static char join_host[NETPLAY_TARGET_SIZE];
static int chosen_port = 0;
static char target[NETPLAY_TARGET_SIZE + 8];
static NetLink *the_link = nullptr;
static char notice[NETPLAY_NOTICE_SIZE];

void netplay_choose(NetplayRole r, const char *host, int port) {
    role = r;
    snprintf(join_host, sizeof join_host, "%s", host ? host : "");
    chosen_port = port;
}

NetplayRole netplay_role() {
    return role;
}

static bool chosen_in_menu = false;

void netplay_from_menu(bool from_menu) {
    chosen_in_menu = from_menu;
}

bool netplay_chosen_in_menu() {
    return chosen_in_menu;
}

const char *netplay_role_name() {
    static const char *const names[] = {"host", "host", "join", "watch"};
    return names[role];
}

int netplay_player() {
    return role == NETPLAY_JOIN ? 1 : 0;
}

int netplay_port() {
    if (the_link) return net_link_port(the_link);
    return chosen_port ? chosen_port : settings_number(SETTING_NET_PORT);
}

const char *netplay_target() {
    snprintf(target, sizeof target, "%s:%d", join_host, netplay_port());
    return target;
}

NetLink *netplay_link() {
    return the_link;
}

// A host name is looked up away from the loop: the connecting screen shows at once and
// Esc works while a slow name server thinks. The thread keeps its lookup alive, so one
// given up on may finish whenever it likes.
struct NetplayLookup {
    std::atomic<int> state{0}; // 0 looking, 1 found, -1 not found
    char dotted[INET_ADDRSTRLEN] = "";
};
static std::shared_ptr<NetplayLookup> lookup;

static void lookup_start(const std::string &name) {
    auto l = std::make_shared<NetplayLookup>();
    lookup = l;
    std::thread([l, name] {
        addrinfo hints = {};
        hints.ai_family = AF_INET; // the link speaks IPv4
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo *found = nullptr;
        bool ok = getaddrinfo(name.c_str(), nullptr, &hints, &found) == 0 && found;
        if (ok)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr,
                      l->dotted, sizeof l->dotted);
        if (found) freeaddrinfo(found);
        l->state = ok ? 1 : -1;
    }).detach();
}

static bool join(const char *address) {
    char why[256] = "", text[NETPLAY_TARGET_SIZE + 8];
    snprintf(text, sizeof text, "%s:%d", address, netplay_port());
    the_link = role == NETPLAY_WATCH ? net_link_watch(text, why, sizeof why)
                                     : net_link_join(text, why, sizeof why);
    if (!the_link) netplay_notice(why, true);
    return the_link != nullptr;
}

bool netplay_open() {
    lookup.reset();
    if (role == NETPLAY_JOIN || role == NETPLAY_WATCH) {
        in_addr dotted;
        if (inet_pton(AF_INET, join_host, &dotted) == 1) return join(join_host);
        lookup_start(join_host);
        return true;
    }
    char why[256] = "";
    the_link = net_link_host(netplay_port(), why, sizeof why);
    if (!the_link) netplay_notice(why, true);
    if (the_link) {
        net_watchers_hello(net_link_watchers(the_link), netplay_hello());
        net_watchers_limit(net_link_watchers(the_link), settings_number(SETTING_NET_WATCHERS));
    }
    return the_link != nullptr;
}

int netplay_open_step() {
    if (the_link) return 1;
    if (!lookup) return -1;
    int state = lookup->state;
    if (state == 0) return 0;
    std::shared_ptr<NetplayLookup> done = lookup;
    lookup.reset();
    if (state > 0) return join(done->dotted) ? 1 : -1;
    char line[NETPLAY_NOTICE_SIZE];
    snprintf(line, sizeof line, "%s cannot be found", join_host);
    netplay_notice(line, true);
    return -1;
}

NetHello netplay_hello() {
    // The level as its file is, whether or not a round has loaded it; a level that
    // cannot be read checksums as nothing, and a round on it would stop the game.
    Level level{};
    uint64_t level_sum = 0;
    if (level_read_tiles(session_round_plan(SESSION_FIRST_ROUND).level, &level))
        level_sum = level_checksum(&level);
    RoundWaits waits =
        round_jingle_waits(sound_sample(SOUND_HURRY_UP), sound_sample(SOUND_TOO_LATE));
    return net_hello_make(level_sum, static_cast<uint32_t>(waits.hurry_up),
                          static_cast<uint32_t>(waits.too_late));
}

int netplay_input_delay() {
    const int delay = settings_number(SETTING_NET_INPUT_DELAY);
    if (delay != SETTINGS_DELAY_AUTO) return delay; // else net_rollback_auto_delay chooses
    const NetLink *link = netplay_link();
    const int trip = link ? net_link_round_trip_ms(link) : 0;
    const int chosen =
        net_rollback_auto_delay(trip, link ? net_link_round_trip_variance_ms(link) : 0);
    printf("lockstep: input delay %d ticks for a round trip of %d ms\n", chosen, trip);
    fflush(stdout);
    return chosen;
}

bool netplay_send(const NetMessage &message, bool reliable) {
    unsigned char bytes[NET_MESSAGE_MAX];
    size_t size = net_message_encode(message, bytes, sizeof bytes);
    return the_link && size && net_link_send(the_link, bytes, size, reliable);
}

// The notice of a message that does not decode: `who` sent it, `why` says what is wrong.
static bool broken_message(const char *who, const char *why) {
    char line[NETPLAY_NOTICE_SIZE];
    snprintf(line, sizeof line, "%s sent a broken message: %s", who, why);
    netplay_notice(line, true);
    return false;
}

bool netplay_decode(const NetLinkEvent &event, NetMessage *out) {
    char why[200] = "";
    if (net_message_decode(event.data, event.size, out, why, sizeof why)) return true;
    return broken_message("The other game", why);
}

bool netplay_decode_watch(const NetLinkEvent &event, NetWatchMessage *out) {
    char why[200] = "";
    if (net_watch_decode(event.data, event.size, out, why, sizeof why)) return true;
    return broken_message("The game watched", why);
}

int netplay_watchers() {
    NetWatchers *w = the_link ? net_link_watchers(the_link) : nullptr;
    return w ? net_watchers_count(w) : 0;
}

bool netplay_watchers_line(char *out, size_t out_size) {
    const int n = netplay_watchers();
    if (n) snprintf(out, out_size, "%d WATCHING", n);
    return n > 0;
}

void netplay_close(bool bye) {
    lookup.reset(); // a lookup still going on is given up
    if (!the_link) return;
    // The link's own closing says this machine leaves on purpose: a BYE message first
    // would only hold it back by a round trip, as the closing waits for what is queued.
    net_link_close(the_link, bye ? NETPLAY_LINGER_MS : 0);
    the_link = nullptr;
}

void netplay_notice(const char *text, bool fault) {
    snprintf(notice, sizeof notice, "%s", text);
    if (fault) {
        fprintf(stderr, "pluffet: %s\n", notice);
        fflush(stderr);
    }
}

const char *netplay_notice_text() {
    return notice;
}

// The lines of the link's ends. Leaving on purpose, dying and falling silent are told
// apart as far as the link can tell them.
struct NetplayEnd {
    bool watching; // a watcher's line
    int kind;      // NetLinkEventKind
    const char *text;
    bool fault; // also a line on stderr: the player asked for something that failed
};
static const NetplayEnd netplay_ends[] = {
    {false, NET_LINK_DISCONNECTED, "The other player has left", false},
    {false, NET_LINK_TIMED_OUT, "The other player cannot be reached", false},
    {false, NET_LINK_UNREACHABLE, "Nobody hosts a game at %s", true},
    {false, NET_LINK_REFUSED, "The game at %s already has its second player", true},
    {true, NET_LINK_DISCONNECTED, "The game watched has ended", false},
    {true, NET_LINK_TIMED_OUT, "The game watched cannot be reached", false},
    {true, NET_LINK_UNREACHABLE, "Nobody hosts a game at %s", true},
    {true, NET_LINK_REFUSED, "The game at %s has all the watchers it takes", true},
    {true, NET_LINK_DROPPED_SLOW, "The game watched dropped this one: it fell behind", true},
    {true, NET_LINK_DROPPED_RULES, "The game watched dropped this one for a message", true},
};

bool netplay_notice_for(const NetLinkEvent &event) {
    for (const NetplayEnd &end : netplay_ends) {
        if (end.kind != event.kind || end.watching != (role == NETPLAY_WATCH)) continue;
        char line[NETPLAY_NOTICE_SIZE];
        snprintf(line, sizeof line, end.text, netplay_target());
        netplay_notice(line, end.fault);
        return true;
    }
    return false;
}
